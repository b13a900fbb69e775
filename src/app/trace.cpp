// Start-up marks; see trace.h.
#include "app/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace brasken {

namespace app {

// Writes one line to standard error per call, or returns at once when marks are off.
void startMark(const char* what) {
  // The environment is read at the first call only; later changes have no effect.
  static const bool on = [] {
    const char* v = std::getenv("BRASKEN_TRACE_START");
    // An empty value counts as off; "0" counts as on.
    return v && *v;
  }();
  if (!on) return;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  std::fprintf(stderr, "start-mark %s %lld\n", what, static_cast<long long>(ns));
  std::fflush(stderr);
}

}  // namespace app

}  // namespace brasken
