// One HTTP GET exchange with the code host through curl: redirects, TLS, the system's proxy,
// time limits, a cancel, byte ranges, and the body handed on as it arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace brasken {

// Takes the body of a 200 or 206 answer piece by piece; an error stops the transfer.
using Sink = std::function<Status(std::string_view)>;
struct Answer;

struct Get {
  std::string url = {};
  long limitMs = 0;    // the whole exchange, when above 0
  long connectMs = 0;  // setting up the connection, when above 0
  // No byte from the server for this long (before the answer or during its body) breaks the
  // exchange off, when above 0.
  long stallMs = 0;
  // Above 0: only the bytes from there on are asked for ("Range: bytes=N-"), with ifRange,
  // when set, as the validator ("If-Range") that makes a changed resource come whole.
  uint64_t from = 0;
  std::string ifRange = {};
  // Breaks the exchange off within a tenth of a second.
  const std::atomic<bool>* cancel = nullptr;
  // Hears the status and headers of a 200 or 206 answer before the first byte of its body; an
  // error stops the transfer.
  std::function<Status(const Answer&)> onHead = {};
};

// What became of an exchange whose final response arrived.
struct Answer {
  int status = 0;
  std::string statusText;
  std::vector<std::pair<std::string, std::string>> headers;  // the final response's
  std::optional<Error> bodyErr;  // the body of a 200 or 206 answer broke off
  // The final response's first header of that name in any letter case; "" when absent.
  std::string header(std::string_view name) const;
};

namespace sources {

// Runs a GET exchange: redirects followed (at most 10), TLS verified, through the proxy that
// the system names for the URL. A failure before the final response arrived is the client's
// error; it and a body that broke off are of kind Error::network where a new try may go
// better (no connection, a connection lost or reset, a time limit, a stall), and of another
// kind where it would fail alike (no such host, a certificate refused).
Result<Answer> exchange(const Get& get, Sink sink);

// The proxy URL as it may be shown and logged: without the password of its user part.
std::string shownProxy(const std::string& proxy);

}  // namespace sources

}  // namespace brasken
