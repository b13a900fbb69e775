// The fatal-error path, and the guard that sends uncaught failures and crashes down it.
#include "app/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "base/i18n.h"
#include "platform/alert.h"
#include "platform/crash.h"
#include "platform/log.h"
#include "platform/os.h"

namespace brasken {

namespace app {

void fatal(const Error& err) {
  diag::note("stopped: %s", err.msg.c_str());
  std::fputs((err.msg + "\n").c_str(), stderr);
  std::fflush(stderr);
  diag::alert(i18n::tr("The installer stopped: {reason}\n\nDetails: {log}",
                       {{"reason", err.msg}, {"log", diag::logPath()}}));
  std::_Exit(1);
}

}  // namespace app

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
  std::string stack = os::stackDump();
  while (!stack.empty() && stack.back() == '\n') stack.pop_back();
  diag::note("panic: %s\n%s", what.c_str(), stack.c_str());
  app::fatal(errorOf(what));
}

}  // namespace

namespace app {

void guard() {
  std::set_terminate(onUncaught);
  diag::installCrashHandler();
}

}  // namespace app

}  // namespace brasken
