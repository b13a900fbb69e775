// The crash handler outside Windows: a fatal signal leaves its "panic" and "stopped" entries
// in the diagnostics log, written with async-signal-safe calls only, on a descriptor and an
// alternate stack made ready at start-up; then the signal ends the program as it would have.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "platform/crash.h"
#include "platform/log.h"

namespace brasken {

namespace {

int logFd = -1;
long zoneOffset = 0;  // seconds east of UTC when the launcher started
// Room for the handler when the fault is a stack that ran out.
alignas(16) char altStack[64 * 1024];

void put(int fd, const char* s) {
  for (size_t n = std::strlen(s); n > 0;) {
    ssize_t k = write(fd, s, n);
    if (k <= 0) return;
    s += k;
    n -= static_cast<size_t>(k);
  }
}

// n as a decimal of at least width digits at p; gives the end.
char* digits(char* p, long n, int width) {
  char tmp[24];
  int k = 0;
  do {
    tmp[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 || k < width);
  while (k > 0) *p++ = tmp[--k];
  return p;
}

// The local time of the log's entries ("2024-03-05T14:07:09+01:00"), by arithmetic alone:
// localtime is not safe in a signal handler.
void stamp(char* out) {
  long t = static_cast<long>(time(nullptr)) + zoneOffset;
  long days = t / 86400, secs = t % 86400;
  if (secs < 0) secs += 86400, days--;
  // Civil date from days since 1970-01-01 (the proleptic Gregorian calendar).
  long z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  long d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9,
       y = yoe + era * 400 + (m <= 2);
  char* p = digits(out, y, 4);
  *p++ = '-';
  p = digits(p, m, 2);
  *p++ = '-';
  p = digits(p, d, 2);
  *p++ = 'T';
  p = digits(p, secs / 3600, 2);
  *p++ = ':';
  p = digits(p, secs / 60 % 60, 2);
  *p++ = ':';
  p = digits(p, secs % 60, 2);
  if (zoneOffset == 0) {
    *p++ = 'Z';
  } else {
    long off = zoneOffset < 0 ? -zoneOffset : zoneOffset;
    *p++ = zoneOffset < 0 ? '-' : '+';
    p = digits(p, off / 3600, 2);
    *p++ = ':';
    p = digits(p, off / 60 % 60, 2);
  }
  *p = '\0';
}

const char* nameOf(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV: segmentation fault";
    case SIGBUS: return "SIGBUS: bus error";
    case SIGFPE: return "SIGFPE: arithmetic error";
    case SIGILL: return "SIGILL: illegal instruction";
    case SIGABRT: return "SIGABRT: aborted";
    default: return "fatal signal";
  }
}

void onSignal(int sig) {
  const char* name = nameOf(sig);
  if (logFd >= 0) {
    char when[40];
    stamp(when);
    put(logFd, when);
    put(logFd, " panic: ");
    put(logFd, name);
    put(logFd, "\n");
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, logFd);
    stamp(when);
    put(logFd, when);
    put(logFd, " stopped: ");
    put(logFd, name);
    put(logFd, "\n");
  }
  put(STDERR_FILENO, name);
  put(STDERR_FILENO, "\n");
  // The handler was reset on entry: the signal now does what it would have done.
  raise(sig);
}

}  // namespace

namespace diag {

void installCrashHandler() {
  logFd = open(logPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  time_t now = time(nullptr);
  tm lt{};
  localtime_r(&now, &lt);
  zoneOffset = lt.tm_gmtoff;
  // The first backtrace loads the unwinder, which must not happen inside the handler.
  void* warm[1];
  (void)backtrace(warm, 1);
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &sa, nullptr);
}

}  // namespace diag

}  // namespace brasken
