// One HTTP GET exchange with the code host through curl: redirects, TLS, a time limit, a
// cancel, and the body handed on as it arrives.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

// Takes the body of a 200 answer piece by piece; an error stops the transfer.
using Sink = std::function<Status(std::string_view)>;

// What became of an exchange whose final response arrived.
struct Answer {
  int status = 0;
  std::string statusText;
  std::optional<Error> bodyErr;  // the body of a 200 answer broke off
};

// Runs a GET exchange: redirects followed (at most 10), TLS verified, limitMs over the whole
// exchange when above 0. A failure before the final response arrived is the client's error
// unchanged. cancel, when set, breaks the exchange off within a tenth of a second.
Result<Answer> exchange(const std::string& url, long limitMs, const std::atomic<bool>* cancel,
                        Sink sink);
