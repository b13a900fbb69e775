// The diagnostics log's writer.
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/os.h"

namespace brasken {

namespace diag {

std::string logPath() {
  // Without a settings folder the log still has a place to go.
  std::string dir = os::join({os::configDir().value_or(os::tempDir()), "brasken-launcher"});
  // A folder that cannot be made fails the write, which is silent by design.
  (void)os::mkdirAll(dir, 0755);
  return os::join({dir, "launcher.log"});
}

void note(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string msg;
  if (n > 0) {
    msg.resize(static_cast<size_t>(n));
    std::vsnprintf(msg.data(), msg.size() + 1, fmt, ap2);
  }
  va_end(ap2);
  std::string line = os::rfc3339(std::time(nullptr)) + " " + msg + "\n";
  // The log is bookkeeping: a write that fails must not stop what is being logged.
  (void)os::appendFile(logPath(), line, 0644);
}

}  // namespace diag

}  // namespace brasken
