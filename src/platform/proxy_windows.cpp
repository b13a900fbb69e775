// Windows: the user's proxy settings as the system keeps them (the Internet Options' manual proxy,
// its automatic configuration script and automatic detection), read through WinHTTP.
#include "platform/proxy.h"

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win.h"

#include <shlwapi.h>
#include <winhttp.h>

namespace brasken {

namespace {

// A string that WinHTTP allocated for the caller.
struct GlobalText {
  LPWSTR p = nullptr;
  GlobalText() = default;
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;
  ~GlobalText() {
    if (p) GlobalFree(p);
  }
};

struct Session {
  HINTERNET h;
  ~Session() {
    if (h) WinHttpCloseHandle(h);
  }
};

// Entries of a WinHTTP list, split at ';' and blanks.
std::vector<std::wstring> entries(const wchar_t* list) {
  std::vector<std::wstring> out;
  std::wstring cur;
  for (const wchar_t* p = list; p && *p; ++p) {
    if (*p == L';' || *p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n') {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// The proxy of a list ("host:port" for every scheme, or "http=host:port;https=host:port")
// for scheme; "" when it names none that curl could use for it.
std::string pick(const wchar_t* list, std::string_view scheme) {
  std::string any;
  for (const auto& e : entries(list)) {
    size_t eq = e.find(L'=');
    if (eq == std::wstring::npos) {
      if (any.empty()) any = os::narrow(e);
    } else if (os::narrow(e.substr(0, eq)) == scheme) {
      return os::narrow(e.substr(eq + 1));
    }
  }
  return any;
}

// Whether the bypass list ("*.corp;10.*;<local>") names host; "<local>" stands for every name
// without a dot.
bool bypassed(const wchar_t* list, std::string_view host) {
  std::wstring h = os::widen(host);
  for (const auto& e : entries(list)) {
    if (e == L"<local>") {
      if (h.find(L'.') == std::wstring::npos) return true;
    } else if (PathMatchSpecW(h.c_str(), e.c_str())) {
      return true;
    }
  }
  return false;
}

// What the automatic configuration says for url: a proxy, "" for a direct connection, nothing
// when it could not tell (no script found, none that runs).
std::optional<std::string> automatic(const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& ie,
                                     const std::string& url, std::string_view scheme) {
  Session s{WinHttpOpen(L"brasken-launcher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                        WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!s.h) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS o{};
  if (ie.lpszAutoConfigUrl) {
    o.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    o.lpszAutoConfigUrl = ie.lpszAutoConfigUrl;
  }
  if (ie.fAutoDetect) {
    o.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    o.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  o.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(s.h, os::widen(url).c_str(), &o, &info)) return std::nullopt;
  GlobalText proxy, bypass;
  proxy.p = info.lpszProxy;
  bypass.p = info.lpszProxyBypass;
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !proxy.p) return std::string();
  return pick(proxy.p, scheme);
}

}  // namespace

namespace os {

ProxyChoice userProxy(const std::string& url, std::string_view scheme, std::string_view host) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) return {};
  GlobalText autoUrl, proxy, bypass;
  autoUrl.p = ie.lpszAutoConfigUrl;
  proxy.p = ie.lpszProxy;
  bypass.p = ie.lpszProxyBypass;
  if (ie.fAutoDetect || autoUrl.p) {
    // Finding the script can take seconds on a network without one: its answer is kept for
    // the host as long as the launcher runs.
    static std::mutex mu;
    static std::map<std::string, std::optional<std::string>> known;
    std::string key = std::string(scheme) + "://" + std::string(host);
    std::optional<std::string> said;
    bool asked = false;
    {
      std::lock_guard l(mu);
      if (auto it = known.find(key); it != known.end()) {
        asked = true;
        said = it->second;
      }
    }
    if (!asked) {
      said = automatic(ie, url, scheme);
      std::lock_guard l(mu);
      known[key] = said;
    }
    if (said) {
      if (said->empty()) return {};
      return {*said, "the automatic proxy configuration"};
    }
  }
  if (!proxy.p || (bypass.p && bypassed(bypass.p, host))) return {};
  std::string p = pick(proxy.p, scheme);
  if (p.empty()) return {};
  return {p, "the proxy settings of Windows"};
}

}  // namespace os

}  // namespace brasken
