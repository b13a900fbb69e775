// The HTTP exchange on curl's multi interface; see http.h.
#include "sources/http.h"

#include <curl/curl.h>

#include "base/handles.h"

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

// One GET exchange as it goes: the status of the latest response, and the body's destination.
struct Exchange {
  int status = 0;
  std::string statusText;
  bool headed = false;  // the latest response's header block is complete
  Sink sink;
  std::optional<Error> sinkErr;
  char errbuf[CURL_ERROR_SIZE] = {};
};

size_t onHeader(char* p, size_t size, size_t n, void* ud) {
  auto* x = static_cast<Exchange*>(ud);
  std::string_view line(p, size * n);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect, an interim 1xx or a proxy's CONNECT answer).
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
      line.remove_suffix(1);
    size_t sp = line.find(' ');
    std::string_view rest = sp == std::string_view::npos ? "" : line.substr(sp + 1);
    int code = 0;
    size_t k = 0;
    while (k < rest.size() && k < 3 && rest[k] >= '0' && rest[k] <= '9')
      code = code * 10 + (rest[k++] - '0');
    std::string_view reason = rest.substr(k);
    while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    x->status = code;
    x->statusText = std::to_string(code);
    std::string_view phrase = reason.empty() ? std::string_view(standardReason(code)) : reason;
    if (!phrase.empty()) x->statusText += " " + std::string(phrase);
    x->headed = false;
  } else if (line == "\r\n" || line == "\n") {
    x->headed = true;
  }
  return size * n;
}

size_t onBody(char* p, size_t size, size_t n, void* ud) {
  auto* x = static_cast<Exchange*>(ud);
  // The body of any other answer is not wanted: stopping here closes it.
  if (x->status != 200) return 0;
  if (auto st = x->sink(std::string_view(p, size * n)); !st) {
    x->sinkErr = st.error();
    return 0;
  }
  return size * n;
}

}  // namespace

Result<Answer> exchange(const std::string& url, long limitMs, const std::atomic<bool>* cancel,
                        Sink sink) {
  curlInit();
  Exchange x;
  x.sink = std::move(sink);
  CurlPtr c(curl_easy_init());
  CurlMultiPtr m(curl_multi_init());
  if (!c || !m) return fail("the HTTP client could not start");
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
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
  if (limitMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limitMs);

  // The multi interface, rather than curl_easy_perform, lets a cancel be seen even while the
  // server sends nothing at all.
  curl_multi_add_handle(m.get(), h);
  CURLcode rc = CURLE_OK;
  bool cancelled = false;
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
    if (cancel && cancel->load()) {
      cancelled = true;
      break;
    }
    curl_multi_poll(m.get(), nullptr, 0, cancel ? 100 : 1000, nullptr);
  }
  curl_multi_remove_handle(m.get(), h);

  auto clientErr = [&] {
    if (cancelled) return errorOf("cancelled");
    if (x.sinkErr) return *x.sinkErr;
    return errorOf(x.errbuf[0] ? x.errbuf : curl_easy_strerror(rc));
  };
  bool failed = cancelled || rc != CURLE_OK;
  // A redirect loop ends on a complete 3xx response, but it is a failure of the request.
  if (!x.headed || rc == CURLE_TOO_MANY_REDIRECTS) {
    if (failed) return fail(clientErr());
    return fail("the server's answer ended before its header was complete");
  }
  Answer a{x.status, x.statusText, std::nullopt};
  if (a.status == 200 && failed) a.bodyErr = clientErr();
  return a;
}
