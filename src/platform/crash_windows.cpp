// The crash handler on Windows: an exception that nothing handles, or an abort, leaves its
// "panic" and "stopped" entries in the diagnostics log before the process ends with the
// exception's code.
#include "platform/win.h"

#include <csignal>
#include <cstdio>

#include "platform/crash.h"
#include "platform/log.h"
#include "platform/os.h"

namespace brasken {

namespace {

std::string nameOf(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    default: return text::strf("exception 0x%08lx", static_cast<unsigned long>(code));
  }
}

void entries(const std::string& what) {
  std::string stack = os::stackDump();
  while (!stack.empty() && stack.back() == '\n') stack.pop_back();
  diag::note("panic: %s\n%s", what.c_str(), stack.c_str());
  diag::note("stopped: %s", what.c_str());
  std::fputs((what + "\n").c_str(), stderr);
  std::fflush(stderr);
}

LONG WINAPI onException(EXCEPTION_POINTERS* e) {
  entries(nameOf(e->ExceptionRecord->ExceptionCode));
  // The process ends with the exception's code, as it would have without this handler.
  return EXCEPTION_EXECUTE_HANDLER;
}

void onAbort(int) { entries("SIGABRT: aborted"); }

}  // namespace

namespace diag {

void installCrashHandler() {
  // A stack overflow leaves the handler the stack that the system keeps back past the guard
  // page: enough room to write the entries, which a bare overflowed stack would not have.
  ULONG reserve = 128 * 1024;
  SetThreadStackGuarantee(&reserve);
  SetUnhandledExceptionFilter(onException);
  std::signal(SIGABRT, onAbort);
}

}  // namespace diag

}  // namespace brasken
