// Where start-up time goes: with BRASKEN_TRACE_START set, each mark writes its name and the
// system's monotonic clock in nanoseconds to standard error, which another process (the
// start-up benchmark) can set against the moment it started the launcher.
#pragma once

namespace brasken {

namespace app {

void startMark(const char* what);

}  // namespace app

}  // namespace brasken
