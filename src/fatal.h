// The diagnostics log and the fatal-error path.
#pragma once

#include <string>

#include "error.h"
#include "text.h"

// The log's path; creates its folder each time (a failure is ignored).
std::string logPath();
// Appends one entry, "<RFC 3339 local time> <message>\n", in a single write; failures are
// silent.
void note(const char* fmt, ...) BRASKEN_PRINTF(1, 2);
// Logs, writes standard error, shows the message box, and exits with status 1.
[[noreturn]] void fatal(const Error& err);
// Installs the handler of uncaught failures on the calling (main) thread: "panic: ..." with
// the stack, then fatal.
void guard();
// The message box titled "brasken installer" (alert_windows.cpp / alert_posix.cpp).
void alert(const std::string& text);
