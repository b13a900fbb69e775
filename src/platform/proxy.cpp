// The environment's proxy variables, read the way curl and most Unix tools read them.
#include "platform/proxy.h"

#include <algorithm>

#include "base/text.h"
#include "platform/os.h"

namespace brasken {

namespace os {

bool bypassedByList(std::string_view host, std::string_view list) {
  if (!host.empty() && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view entry = text::trimSpace(list.substr(0, comma));
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
    if (entry == "*") return true;
    while (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty()) continue;
    // The host itself, or a name under it.
    if (host.size() >= entry.size() &&
        text::equalFoldASCII(host.substr(host.size() - entry.size()), entry) &&
        (host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.'))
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

}  // namespace os

}  // namespace brasken
