// The crash handler of this system (crash_posix.cpp / crash_windows.cpp): a fatal signal or an
// unhandled exception leaves "panic" and "stopped" entries in the diagnostics log, then ends the
// program as the crash would have.
#pragma once

namespace brasken {

namespace diag {

void installCrashHandler();

}  // namespace diag

}  // namespace brasken
