// The fatal-error path: a log entry, standard error, the message box, exit status 1.
#pragma once

#include "base/error.h"

namespace brasken {

namespace app {

// Logs, writes standard error, shows the message box, and exits with status 1.
[[noreturn]] void fatal(const Error& err);
// Installs the handlers of failures that would end the program without a word: a C++
// failure that no code catches, on any thread ("panic: ..." with the stack, then fatal), and
// a crash (platform/crash.h). Called once by the main thread at start-up.
void guard();

}  // namespace app

}  // namespace brasken
