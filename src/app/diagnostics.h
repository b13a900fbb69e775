// The diagnostics log and the fatal-error path.
#pragma once

#include <string>

#include "base/error.h"
#include "base/text.h"

// The log's path; creates its folder each time (a failure is ignored).
std::string logPath();
// Appends one entry, "<RFC 3339 local time> <message>\n", in a single write; failures are
// silent.
void note(const char* fmt, ...) BRASKEN_PRINTF(1, 2);
// Logs, writes standard error, shows the message box, and exits with status 1.
[[noreturn]] void fatal(const Error& err);
// Installs the handlers of failures that would end the program without a word: a C++
// failure that no code catches, on any thread ("panic: ..." with the stack, then fatal), and
// a crash (crash_posix.cpp / crash_windows.cpp). Called once by the main thread at start-up.
void guard();
// The crash handler of this system: a fatal signal or an unhandled exception leaves "panic"
// and "stopped" entries, then ends the program as the crash would have.
void installCrashHandler();
// The message box titled "brasken installer" (alert_windows.cpp / alert_posix.cpp).
void alert(const std::string& text);
