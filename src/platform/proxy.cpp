// The environment's proxy variables, read the way curl and most Unix tools read them.
#include "platform/proxy.h"

#include <algorithm>

#include "platform/os.h"

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool endsWithFold(std::string_view s, std::string_view tail) {
  if (tail.size() > s.size()) return false;
  return std::equal(tail.begin(), tail.end(), s.end() - static_cast<long>(tail.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

bool bypassedByList(std::string_view host, std::string_view list) {
  if (!host.empty() && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view entry = trimmed(list.substr(0, comma));
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
    if (entry == "*") return true;
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty()) continue;
    if (host.size() == entry.size() ? endsWithFold(host, entry)
                                    : host.size() > entry.size() && endsWithFold(host, entry) &&
                                          host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

ProxyChoice proxyFor(const std::string& url, std::string_view scheme, std::string_view host) {
  std::string noProxy = getEnv("no_proxy");
  if (noProxy.empty()) noProxy = getEnv("NO_PROXY");
  if (bypassedByList(host, noProxy)) return {};
  // Only the lower-case http_proxy: a web server's CGI sets HTTP_PROXY from a request's
  // "Proxy:" header, so the upper-case name is not to be trusted.
  std::vector<std::string> names;
  if (scheme == "https")
    names = {"https_proxy", "HTTPS_PROXY"};
  else if (scheme == "http")
    names = {"http_proxy"};
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  for (const auto& name : names)
    if (std::string v = getEnv(name); !v.empty()) return {v, name};
  return userProxy(url, scheme, host);
}
