// The diagnostics log "launcher.log" and the fatal-error path.
#include "app/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <typeinfo>

#include "platform/os.h"

std::string logPath() {
  std::string base = configDir();
  if (base.empty()) base = tempDir();
  std::string dir = join({base, "brasken-launcher"});
  (void)mkdirAll(dir, 0755);
  return join({dir, "launcher.log"});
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
  std::string line = rfc3339(std::time(nullptr)) + " " + msg + "\n";
  (void)appendFile(logPath(), line, 0644);
}

void fatal(const Error& err) {
  note("stopped: %s", err.msg.c_str());
  std::fputs((err.msg + "\n").c_str(), stderr);
  std::fflush(stderr);
  alert("The installer stopped: " + err.msg + "\n\nDetails: " + logPath());
  std::_Exit(1);
}

namespace {

// Runs when a failure unwinds to the top of any thread with no handler. The stack of the
// failing code is still there at that point, so the dump shows where it happened.
[[noreturn]] void onUncaught() {
  std::string what = "unknown failure";
  if (auto ex = std::current_exception()) {
    try {
      std::rethrow_exception(ex);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (const char* s) {
      what = s;
    } catch (const std::string& s) {
      what = s;
    } catch (...) {
    }
  } else {
    what = "terminate called";
  }
  std::string stack = stackDump();
  while (!stack.empty() && stack.back() == '\n') stack.pop_back();
  note("panic: %s\n%s", what.c_str(), stack.c_str());
  fatal(errorOf(what));
}

}  // namespace

void guard() {
  std::set_terminate(onUncaught);
  installCrashHandler();
}
