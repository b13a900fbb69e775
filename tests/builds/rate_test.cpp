// The rate of a download as the line under way shows it. The builds end to end, with real
// setups and the fake code host, are in tests/app/build_test_posix.cpp.
#include <gtest/gtest.h>

#include <chrono>

#include "builds/rate.h"

namespace brasken {

TEST(Download, RateOverTheLastSeconds) {
  using namespace std::chrono_literals;
  RateMeter m;
  auto t0 = RateMeter::clock::time_point{};
  EXPECT_EQ(builds::progressText(12'345'678, m.rate()), "  12.3 MB");
  m.add(t0, 0);
  m.add(t0 + 500ms, 1'000'000);
  EXPECT_FALSE(m.rate());  // under a second of reports: not known yet
  m.add(t0 + 1s, 2'000'000);
  EXPECT_EQ(builds::progressText(2'000'000, m.rate()), "  2.0 MB  2.0 MB/s");
  // Ten seconds at 2 MB/s, then the line slows to 0.5 MB/s: within five seconds the rate is
  // the new one alone.
  uint64_t bytes = 2'000'000;
  auto t = t0 + 1s;
  for (int i = 0; i < 36; i++) m.add(t += 250ms, bytes += 500'000);
  EXPECT_NEAR(*m.rate(), 2e6, 1);
  for (int i = 0; i < 24; i++) m.add(t += 250ms, bytes += 125'000);
  EXPECT_NEAR(*m.rate(), 0.5e6, 1);
  EXPECT_EQ(builds::progressText(bytes, m.rate()), "  23.0 MB  0.5 MB/s");
}

}  // namespace brasken
