// The HTTP exchange on curl's multi interface; see http.h.
#include "sources/http.h"

#include <curl/curl.h>

#include <chrono>

#include "base/handles.h"
#include "base/text.h"
#include "platform/log.h"
#include "platform/proxy.h"

namespace brasken {

namespace {

void curlInit() {
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

// Reason phrases for servers that send none (HTTP/2 has no phrase on the wire).
const char* standardReason(int code) {
  static const std::pair<int, const char*> phrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Request Entity Too Large"},
      {414, "Request URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Requested Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [c, text] : phrases)
    if (c == code) return text;
  return "";
}

// One GET exchange as it goes: the latest response, and the body's destination.
struct Exchange {
  int status = 0;
  std::string statusText;
  std::vector<std::pair<std::string, std::string>> headers;
  bool headed = false;  // the latest response's header block is complete
  bool bodyBegan = false;
  Sink sink;
  std::function<Status(const Answer&)> onHead;
  std::optional<Error> sinkErr;
  std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();
  char errbuf[CURL_ERROR_SIZE] = {};
};

size_t onHeader(char* p, size_t size, size_t n, void* ud) {
  auto* x = static_cast<Exchange*>(ud);
  x->lastByte = std::chrono::steady_clock::now();
  std::string_view line(p, size * n);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect, an interim 1xx or a proxy's CONNECT answer).
    line = text::trimSpace(line);
    size_t sp = line.find(' ');
    std::string_view rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
    int code = 0;
    size_t k = 0;
    while (k < rest.size() && k < 3 && rest[k] >= '0' && rest[k] <= '9')
      code = code * 10 + (rest[k++] - '0');
    std::string_view reason = text::trimSpace(rest.substr(k));
    x->status = code;
    x->statusText = std::to_string(code);
    std::string_view phrase = reason.empty() ? std::string_view(standardReason(code)) : reason;
    if (!phrase.empty()) x->statusText += " " + std::string(phrase);
    x->headers.clear();
    x->headed = false;
  } else if (line == "\r\n" || line == "\n") {
    x->headed = true;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    x->headers.emplace_back(std::string(text::trimSpace(line.substr(0, colon))),
                            std::string(text::trimSpace(line.substr(colon + 1))));
  }
  return size * n;
}

size_t onBody(char* p, size_t size, size_t n, void* ud) {
  auto* x = static_cast<Exchange*>(ud);
  x->lastByte = std::chrono::steady_clock::now();
  // The body of any other answer is not wanted: stopping here closes it.
  if (x->status != 200 && x->status != 206) return 0;
  if (!x->bodyBegan) {
    x->bodyBegan = true;
    if (x->onHead) {
      Answer head{x->status, x->statusText, x->headers, std::nullopt};
      if (auto st = x->onHead(head); !st) {
        x->sinkErr = st.error();
        return 0;
      }
    }
  }
  if (auto st = x->sink(std::string_view(p, size * n)); !st) {
    x->sinkErr = st.error();
    return 0;
  }
  return size * n;
}

// Failures that a new try may mend: the connection, not the request, went wrong.
bool mendable(CURLcode rc) {
  switch (rc) {
    // A name that does not resolve is often a network that just dropped (Wi-Fi that comes
    // back), not a wrong name: the addresses are the installer's own.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return true;
    default: return false;
  }
}

// The scheme and host of url, lower-case; empty when it does not parse.
std::pair<std::string, std::string> schemeAndHost(const std::string& url) {
  CurlUrlPtr u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  auto part = [&](CURLUPart what) {
    char* v = nullptr;
    std::string s;
    if (curl_url_get(u.get(), what, &v, 0) == CURLUE_OK && v) s = v;
    curl_free(v);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return {part(CURLUPART_SCHEME), part(CURLUPART_HOST)};
}

}  // namespace

std::string Answer::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (text::equalFoldASCII(k, name)) return v;
  return "";
}

namespace sources {

std::string shownProxy(const std::string& proxy) {
  CurlUrlPtr u(curl_url());
  // A proxy named without a scheme is an HTTP proxy, as curl takes it.
  if (!u || curl_url_set(u.get(), CURLUPART_URL, proxy.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK)
    return "(a proxy whose address does not parse)";
  curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
  char* v = nullptr;
  std::string s = "(a proxy whose address does not parse)";
  if (curl_url_get(u.get(), CURLUPART_URL, &v, 0) == CURLUE_OK && v) s = v;
  curl_free(v);
  // curl adds a "/" path that the proxy's address never had.
  if (s.ends_with("/") && !proxy.ends_with("/")) s.pop_back();
  return s;
}

Result<Answer> exchange(const Get& get, Sink sink) {
  using clock = std::chrono::steady_clock;
  curlInit();
  Exchange x;
  x.sink = std::move(sink);
  x.onHead = get.onHead;
  CurlPtr c(curl_easy_init());
  CurlMultiPtr m(curl_multi_init());
  if (!c || !m) return fail("the HTTP client could not start");
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, get.url.c_str());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // The code host's REST interface refuses requests that carry no agent name.
  curl_easy_setopt(h, CURLOPT_USERAGENT, "brasken-launcher");
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, x.errbuf);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  if (get.limitMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, get.limitMs);
  if (get.connectMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, get.connectMs);
  // The proxy is chosen here, not by curl, so that the diagnostics can say which one a
  // request used; "" keeps curl from reading the environment a second time.
  auto [scheme, host] = schemeAndHost(get.url);
  ProxyChoice proxy = os::proxyFor(get.url, scheme, host);
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str());
  if (!proxy.proxy.empty())
    diag::note("%s through the proxy %s (%s)", get.url.c_str(), shownProxy(proxy.proxy).c_str(),
               proxy.source.c_str());
  std::string range;
  CurlListPtr extra;
  if (get.from > 0) {
    range = std::to_string(get.from) + "-";
    curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());
    if (!get.ifRange.empty()) {
      extra.reset(curl_slist_append(nullptr, ("If-Range: " + get.ifRange).c_str()));
      curl_easy_setopt(h, CURLOPT_HTTPHEADER, extra.get());
    }
  }

  // The multi interface, rather than curl_easy_perform, lets a cancel be seen even while the
  // server sends nothing at all.
  curl_multi_add_handle(m.get(), h);
  CURLcode rc = CURLE_OK;
  bool cancelled = false, stalled = false;
  x.lastByte = clock::now();
  for (;;) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(m.get(), &running);
    if (mc != CURLM_OK) {
      curl_multi_remove_handle(m.get(), h);
      return fail(curl_multi_strerror(mc));
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(m.get(), &left))
        if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
      break;
    }
    if (get.cancel && get.cancel->load()) {
      cancelled = true;
      break;
    }
    if (get.stallMs > 0 && clock::now() - x.lastByte >= std::chrono::milliseconds(get.stallMs)) {
      stalled = true;
      break;
    }
    curl_multi_poll(m.get(), nullptr, 0, get.cancel || get.stallMs > 0 ? 100 : 1000, nullptr);
  }
  curl_multi_remove_handle(m.get(), h);

  auto clientErr = [&] {
    if (cancelled) return errorOf("cancelled");
    if (stalled)
      return errorOf(text::strf("no data came for %ld s", get.stallMs / 1000), Error::network);
    if (x.sinkErr) return *x.sinkErr;
    return errorOf(x.errbuf[0] ? x.errbuf : curl_easy_strerror(rc),
                   mendable(rc) ? Error::network : Error::other);
  };
  bool failed = cancelled || stalled || rc != CURLE_OK;
  // A redirect loop ends on a complete 3xx response, but it is a failure of the request; so is
  // one that broke off after a redirect or an interim answer, before the final response came.
  bool interim = x.status < 200 || (x.status >= 300 && x.status < 400);
  if (!x.headed || rc == CURLE_TOO_MANY_REDIRECTS || (failed && interim)) {
    if (failed) return fail(clientErr());
    return fail(
        errorOf("the server's answer ended before its header was complete", Error::network));
  }
  Answer a{x.status, x.statusText, std::move(x.headers), std::nullopt};
  if ((a.status == 200 || a.status == 206) && failed) a.bodyErr = clientErr();
  return a;
}

}  // namespace sources

}  // namespace brasken
