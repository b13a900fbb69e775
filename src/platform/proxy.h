// The proxy that the system names for a web address: the usual environment variables first,
// then, on Windows, the user's own proxy settings (proxy_posix.cpp / proxy_windows.cpp).
#pragma once

#include <string>
#include <string_view>

namespace brasken {

struct ProxyChoice {
  std::string proxy;   // the proxy's URL as it was given, password and all; "" for none
  std::string source;  // where it was named, for the diagnostics ("https_proxy", ...)
};

namespace os {

// The proxy for url, whose scheme and host (lower-case) the caller has parsed.
ProxyChoice proxyFor(const std::string& url, std::string_view scheme, std::string_view host);

// Whether host is left out of proxying by a no_proxy list: comma-separated names that match the
// host itself and every name under it (a leading dot changes nothing), "*" for every host.
bool bypassedByList(std::string_view host, std::string_view list);

// The user's own setting on this system, when the environment names no proxy.
ProxyChoice userProxy(const std::string& url, std::string_view scheme, std::string_view host);

}  // namespace os

}  // namespace brasken
