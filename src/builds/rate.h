// How fast a download goes, as the line under way shows it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace brasken {

// The rate of a download over its last few seconds, from the byte counts it reports.
class RateMeter {
 public:
  using clock = std::chrono::steady_clock;
  void add(clock::time_point at, uint64_t bytes);
  // Bytes per second; nothing until a second's worth of reports has come.
  std::optional<double> rate() const;

 private:
  std::deque<std::pair<clock::time_point, uint64_t>> seen_;
};

namespace builds {

// The line of a download under way: "  12.3 MB  4.1 MB/s", the rate left out while unknown.
std::string progressText(uint64_t bytes, std::optional<double> rate);

}  // namespace builds

}  // namespace brasken
