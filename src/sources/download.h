// One file downloaded over a network that fails: tried again where a new try may go better,
// with growing waits, asking only for the rest where the code host serves byte ranges.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace brasken {

// How long a download waits and how often it tries.
struct Patience {
  // Eight tries wait 1 + 2 + ... + 64 s: a network that is down for two minutes is waited out.
  int tries = 8;
  // The wait after the first failed try; each next wait is twice as long, give or take a
  // quarter, so that many launchers that lost the same server do not come back at once.
  std::chrono::milliseconds firstWait{1000};
  // A server's own "Retry-After" is followed up to this long.
  std::chrono::milliseconds longestWait{60000};
  long connectMs = 30000;  // a connection not set up by then failed
  long stallMs = 30000;    // no byte for this long: the connection is lost
};

// Where the bytes go. restart drops what was written so far: the next bytes start the file
// over. begin, when set, hears each answer that starts the file, before its first byte: the
// validator that a later request for the rest must name (empty when the host serves no ranges
// of it or names no strong one, and the bytes are worth nothing to another download) and the
// whole file's size (0 when the host did not say).
struct Target {
  std::function<Status(std::string_view)> write;
  std::function<Status()> restart;
  std::function<Status(const std::string& validator, uint64_t size)> begin = {};
};

// Bytes of the file already there from an earlier download, and the validator of the answer
// they came in: the download asks for the rest first.
struct Resume {
  uint64_t have = 0;
  std::string validator;
};

struct DownloadHooks {
  const std::atomic<bool>* cancel = nullptr;  // breaks off a try or a wait within 0.1 s
  // The bytes the file holds, at most four times a second and once more at the end.
  std::function<void(uint64_t)> progress;
  // One line for each wait before a new try: what went wrong, how long, which try comes.
  std::function<void(const std::string&)> notice;
};

struct Downloaded {
  uint64_t bytes = 0;
  bool stitched = false;  // the file was put together from more than one answer
};

namespace sources {

// Downloads url into t. An answer that is not the file, and a body that broke off, fail as
// "<context>: <status line>" and "<context>: <client's text>"; a failure before any answer
// came is the client's text alone. Failures that a new try may mend (kind network) are tried
// again first; a cancel fails as "cancelled".
// from: what an earlier download left, which is asked for no more.
Result<Downloaded> download(const std::string& url, const std::string& context, const Target& t,
                            const DownloadHooks& hooks, const Patience& patience = {},
                            const Resume& from = {});

// The wait before try number `next` (2 and on) when the server named none.
std::chrono::milliseconds backoff(const Patience& p, int next, double jitter);
// A "Retry-After" value (seconds or an HTTP date) as a wait from now; nothing when it does not
// read as either.
std::optional<std::chrono::milliseconds> retryAfter(std::string_view value);

}  // namespace sources

}  // namespace brasken
