// Tries, waits and resuming of a download; see download.h.
#include "sources/download.h"

#include <curl/curl.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <thread>

#include "base/i18n.h"
#include "base/text.h"
#include "sources/http.h"

namespace brasken {

namespace {

using std::chrono::milliseconds;
using clock = std::chrono::steady_clock;

std::string megabytes(uint64_t bytes) {
  return text::strf("%.1f MB", static_cast<double>(bytes) / 1e6);
}

std::string waitText(milliseconds d) {
  long long s = (d.count() + 500) / 1000;
  return text::strf("%lld s", s < 1 ? 1 : s);
}

// The first byte of a "Content-Range: bytes N-M/T" value; nothing when it is not of that form.
std::optional<uint64_t> rangeStart(std::string_view v) {
  if (!v.starts_with("bytes ")) return std::nullopt;
  v.remove_prefix(6);
  uint64_t n = 0;
  size_t k = 0;
  for (; k < v.size() && v[k] >= '0' && v[k] <= '9'; ++k) {
    if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(v[k] - '0');
  }
  if (k == 0 || k >= v.size() || v[k] != '-') return std::nullopt;
  return n;
}

// The validator that makes a resumed request safe: a strong entity tag, else the date of the
// last change. A weak tag ("W/...") may stay the same for other bytes, so it does not count.
std::string validatorOf(const Answer& a) {
  std::string tag = a.header("ETag");
  if (!tag.empty() && !tag.starts_with("W/")) return tag;
  return a.header("Last-Modified");
}

// Waits d, or less when cancel is set; false then.
bool pause(milliseconds d, const std::atomic<bool>* cancel) {
  auto until = clock::now() + d;
  while (clock::now() < until) {
    if (cancel && cancel->load()) return false;
    std::this_thread::sleep_for(std::min<clock::duration>(milliseconds(50), until - clock::now()));
  }
  return !(cancel && cancel->load());
}

}  // namespace

namespace sources {

std::chrono::milliseconds backoff(const Patience& p, int next, double jitter) {
  double base = static_cast<double>(p.firstWait.count()) * std::ldexp(1.0, next - 2);
  return milliseconds(static_cast<long long>(base * (1 + jitter)));
}

std::optional<std::chrono::milliseconds> retryAfter(std::string_view value) {
  std::string v(value);
  while (!v.empty() && v.back() == ' ') v.pop_back();
  if (v.empty()) return std::nullopt;
  if (v.find_first_not_of("0123456789") == std::string::npos) {
    if (v.size() > 9) return milliseconds(999999999LL * 1000);
    return milliseconds(std::stoll(v) * 1000);
  }
  time_t at = curl_getdate(v.c_str(), nullptr);
  if (at == -1) return std::nullopt;
  time_t now = std::time(nullptr);
  return milliseconds(at > now ? static_cast<long long>(at - now) * 1000 : 0);
}

Result<Downloaded> download(const std::string& url, const std::string& context, const Target& t,
                            const DownloadHooks& hooks, const Patience& patience,
                            const Resume& from) {
  std::mt19937 rng(std::random_device{}());
  std::uniform_real_distribution<double> jitter(-0.25, 0.25);
  uint64_t have = from.have;               // bytes in the file
  std::string validator = from.validator;  // of the answer whose bytes the file holds
  bool ranges = !validator.empty();        // that answer's server serves byte ranges of it
  bool stitched = false;
  uint64_t shown = 0;
  auto last = clock::now();
  auto report = [&](bool always) {
    if (!hooks.progress || (!always && clock::now() - last < milliseconds(250))) return;
    if (always && shown == have) return;
    last = clock::now();
    shown = have;
    hooks.progress(have);
  };
  auto restart = [&]() -> Status {
    have = 0;
    validator.clear();
    ranges = false;
    stitched = false;
    report(true);
    return t.restart();
  };

  for (int attempt = 1;; ++attempt) {
    Get g;
    g.url = url;
    g.connectMs = patience.connectMs;
    g.stallMs = patience.stallMs;
    g.cancel = hooks.cancel;
    if (have > 0 && ranges && !validator.empty()) {
      g.from = have;
      g.ifRange = validator;
    } else if (have > 0) {
      if (auto st = restart(); !st) return fail(st.error());
    }
    uint64_t asked = g.from;
    std::optional<Error> wrongPart, targetErr;
    uint64_t whole = 0;  // the file's size, as the answer tells it
    bool headSeen = false;
    g.onHead = [&](const Answer& a) -> Status {
      headSeen = true;
      if (a.status == 206) {
        std::string cr = a.header("Content-Range");
        if (size_t slash = cr.rfind('/'); slash != std::string::npos)
          whole = std::strtoull(cr.c_str() + slash + 1, nullptr, 10);
        auto start = rangeStart(cr);
        if (asked == 0 || start != asked) {
          wrongPart = errorOf("the code host sent another part of the archive than asked for",
                              Error::network);
          return fail(*wrongPart);
        }
        stitched = true;
        return {};
      }
      // A whole answer: the archive changed since the first answer, or ranges are not served.
      if (have > 0)
        if (auto st = restart(); !st) {
          targetErr = st.error();
          return st;
        }
      validator = validatorOf(a);
      ranges = a.header("Accept-Ranges") == "bytes";
      std::string length = a.header("Content-Length");
      if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
          length.size() < 19)
        whole = std::stoull(length);
      if (t.begin) {
        if (auto st = t.begin(ranges ? validator : "", whole); !st) {
          targetErr = st.error();
          return st;
        }
      }
      return {};
    };
    auto a = exchange(g, [&](std::string_view data) -> Status {
      if (auto st = t.write(data); !st) {
        targetErr = st.error();
        return st;
      }
      have += data.size();
      report(false);
      return {};
    });

    // What went wrong this time, when a new try may go better; the wait the server asked for.
    std::optional<Error> lost;
    std::optional<milliseconds> serverWait;
    std::string what;
    // The file's own failure is told as it is: the network had no part in it. A full disk says
    // how much more the file needed, where the answer told its size.
    if (targetErr) {
      if (targetErr->kind == Error::noSpace && whole > have) targetErr->needed = whole - have;
      return fail(*targetErr);
    }
    if (!a) {
      if (a.error().msg == "cancelled" || a.error().kind != Error::network) return fail(a.error());
      lost = a.error();
      what =
          a.error().msg.starts_with("no data came")
              ? i18n::tr("No answer from the code host for {seconds} s",
                         {{"seconds", std::to_string(patience.stallMs / 1000)}})
              : i18n::tr("Could not reach the code host ({reason})", {{"reason", a.error().msg}});
    } else if (a->status == 200 || a->status == 206) {
      if (!a->bodyErr) {
        // A whole answer with no body at all never reached onHead: the file starts over empty.
        if (a->status == 200 && !headSeen && have > 0)
          if (auto st = restart(); !st) return fail(st.error());
        report(true);
        return Downloaded{have, stitched};
      }
      if (wrongPart) {
        lost = wrap(context, *wrongPart);
        what = i18n::tr("The code host sent another part of the archive than asked for");
        // Asked again, it would send the same: the next try takes the archive whole.
        ranges = false;
      } else if (a->bodyErr->msg == "cancelled") {
        return fail(*a->bodyErr);
      } else if (a->bodyErr->kind != Error::network) {
        return fail(wrap(context, *a->bodyErr));
      } else {
        lost = wrap(context, *a->bodyErr);
        what = a->bodyErr->msg.starts_with("no data came")
                   ? i18n::tr("No data for {seconds} s at {size}",
                              {{"seconds", std::to_string(patience.stallMs / 1000)},
                               {"size", megabytes(have)}})
                   : i18n::tr("Connection lost at {size}", {{"size", megabytes(have)}});
      }
    } else if (a->status >= 500 || a->status == 429) {
      lost = errorOf(context + ": " + a->statusText, Error::network);
      what = i18n::tr("The code host answered {status}", {{"status", a->statusText}});
      serverWait = retryAfter(a->header("Retry-After"));
    } else if (a->status == 416 && asked > 0) {
      // The rest that was asked for is not there: the archive is not what the file holds.
      lost = errorOf(context + ": " + a->statusText, Error::network);
      what = i18n::tr("The code host answered {status}", {{"status", a->statusText}});
      ranges = false;
    } else {
      // Nothing there (a repository or reference that does not exist, or not for this user)
      // is no failure that a new try mends.
      bool missing = a->status == 404 || a->status == 410;
      return fail(context + ": " + a->statusText, missing ? Error::missing : Error::other);
    }
    report(true);
    if (attempt >= patience.tries) return fail(*lost);
    milliseconds wait = serverWait ? std::min(*serverWait, patience.longestWait)
                                   : backoff(patience, attempt + 1, jitter(rng));
    if (hooks.notice)
      hooks.notice(i18n::tr("{problem}; trying again in {wait} ({try} of {tries})",
                            {{"problem", what},
                             {"wait", waitText(wait)},
                             {"try", std::to_string(attempt + 1)},
                             {"tries", std::to_string(patience.tries)}}));
    if (!pause(wait, hooks.cancel)) return fail("cancelled");
  }
}

}  // namespace sources

}  // namespace brasken
