// The rate of a download; see rate.h.
#include "builds/rate.h"

#include "base/text.h"

namespace brasken {

void RateMeter::add(clock::time_point at, uint64_t bytes) {
  seen_.emplace_back(at, bytes);
  // A window of five seconds: long enough to smooth bursts, short enough to follow a change.
  while (seen_.size() > 2 && at - seen_[1].first >= std::chrono::seconds(5)) seen_.pop_front();
}

std::optional<double> RateMeter::rate() const {
  if (seen_.size() < 2) return std::nullopt;
  double secs = std::chrono::duration<double>(seen_.back().first - seen_.front().first).count();
  if (secs < 1) return std::nullopt;
  return static_cast<double>(seen_.back().second - seen_.front().second) / secs;
}

namespace builds {

std::string progressText(uint64_t bytes, std::optional<double> rate) {
  std::string s = text::strf("  %.1f MB", static_cast<double>(bytes) / 1e6);
  if (rate) s += text::strf("  %.1f MB/s", *rate / 1e6);
  return s;
}

}  // namespace builds

}  // namespace brasken
