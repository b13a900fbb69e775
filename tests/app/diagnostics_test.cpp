#include "app/fatal.h"
#include "platform/log.h"

#include <gtest/gtest.h>

#include <re2/re2.h>
#include <unistd.h>
#include <functional>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/os.h"
#include "testutil.h"

using namespace brasken;

namespace {

std::string self;

const char* stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";

}  // namespace

TEST(Log, EntriesAppendWithTheTimeStamp) {
  TempDir tmp;
  ScopedEnv env({{configVar, tmp.path()}, {"TZ", "UTC"}});
  diag::note("start %s %s (%s)", "prog", "v1", "abc");
  diag::note("two\nlines %d", 7);
  EXPECT_EQ(diag::logPath(), os::join({tmp.path(), "brasken-launcher", "launcher.log"}));
  std::string text = slurp(diag::logPath());
  EXPECT_TRUE(RE2::FullMatch(
      text, std::string(stamp) + R"( start prog v1 \(abc\)\n)" + stamp + " two\nlines 7\n"))
      << text;
}

TEST(Log, ZoneOffsetAndFallbackFolder) {
  // Zones as each system's C library names them: Windows reads only the "NAME-1DST" form.
  struct Case {
    const char *posix, *windows, *want;
  };
  // 2024-03-05 13:07:09 UTC is 14:07:09 in Berlin, one hour ahead in winter.
  for (const Case& c : {Case{"Europe/Berlin", "CET-1CEST", "2024-03-05T14:07:09+01:00"},
                        Case{"America/St_Johns", "NST3:30NDT", "2024-03-05T09:37:09-03:30"},
                        Case{"UTC", "UTC0", "2024-03-05T13:07:09Z"}}) {
    ScopedEnv env({{"TZ", windows ? c.windows : c.posix}});
    tzset();
    EXPECT_EQ(os::rfc3339(1709644029), c.want) << c.posix;
  }
  tzset();
  TempDir tmp;
  ScopedEnv env({{configVar, ""}, {homeVar, ""}, {tempVar, tmp.path()}});
  EXPECT_EQ(diag::logPath(), os::join({tmp.path(), "brasken-launcher", "launcher.log"}));
  diag::note("x");
  EXPECT_FALSE(slurp(diag::logPath()).empty());
}

TEST(Log, UnwritableLogIsSilent) {
  TempDir tmp;
  tmp.write("brasken-launcher", "a file where the folder belongs");
  ScopedEnv env({{configVar, tmp.path()}});
  diag::note("lost");  // must neither fail nor throw
  SUCCEED();
}

// The child side of the fatal tests: this test program, run again with an argument.
int childMain(const std::string& what) {
  app::guard();
  diag::note("start child");
  if (what == "panic") {
    [] { throw std::runtime_error("index out of range"); }();
  }
  if (what == "thread") {
    std::thread([] { throw std::runtime_error("failed in the background"); }).join();
  }
  if (what == "segv") {
    // Not null: the undefined-behaviour sanitizer would stop a null store before it faults.
    int* volatile nowhere = reinterpret_cast<int*>(16);
    *nowhere = 1;
  }
  if (what == "abort") std::abort();
  if (what == "overflow") {
    // A recursion that no compiler turns into a loop, until the stack runs out.
    std::function<int(int)> down = [&](int n) {
      volatile char pad[512];
      pad[0] = static_cast<char>(n);
      return down(n + 1) + pad[0];
    };
    return down(0);
  }
  app::fatal(errorOf("launcher.json: something broke"));
}

// Runs this program again as a child that ends with what; closes the message box that it
// shows, if any, and gives the box's text in box.
ProcResult runChild(const std::string& what, const std::string& config, std::string& box) {
  Child c({self, "--child=" + what},
          {{configVar, config}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  ProcResult r;
  // -1 while it runs; a Windows exception code reads as another negative number.
  for (int i = 0; i < 300 && (r.status = c.wait(0)) == -1; i++) {
    if (box.empty()) box = closeMessageBox(c.pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  r.err = c.err();
  // Standard error is in text mode on Windows.
  for (size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
  return r;
}

TEST(Fatal, PanicAndStopLinesStatusAndMessage) {
  TempDir tmp;
  std::string box;
  ProcResult r = runChild("panic", tmp.path(), box);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "index out of range\n");
  std::string log = slurp(os::join({tmp.path(), "brasken-launcher", "launcher.log"}));
  // start, then "panic: <value>" with the stack dump on the following lines, then "stopped:".
  // Windows names each frame by its module and offset, other systems by the function.
  std::string frame = windows ? R"(.*diagnostics_test\.exe\+0x[0-9a-f]+)" : ".*main.*";
  EXPECT_TRUE(RE2::FullMatch(log, std::string("(?s)") + stamp + " start child\n" + stamp +
                                      " panic: index out of range\n" + frame + "\n" + stamp +
                                      " stopped: index out of range\n"))
      << log;

  box.clear();
  r = runChild("fatal", tmp.path(), box);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "launcher.json: something broke\n");
  log = slurp(os::join({tmp.path(), "brasken-launcher", "launcher.log"}));
  EXPECT_TRUE(RE2::PartialMatch(log, std::string(stamp) + " start child\n" + stamp +
                                         " stopped: launcher.json: something broke\n$"))
      << log;
  // Where a message box appeared (Windows with a display), it said what happened and where
  // the details are.
  if (!box.empty()) {
    EXPECT_EQ(
        box,
        "brasken installer: The installer stopped: launcher.json: something broke\n\nDetails: " +
            os::join({tmp.path(), "brasken-launcher", "launcher.log"}));
  }
}

TEST(Fatal, CrashesAndBackgroundFailuresLeaveTheirEntries) {
  struct Case {
    const char* child;
    std::string name;  // the panic's and the stop's value
    int status;
  } cases[] = {
      {"thread", "failed in the background", 1},
      {"segv", windows ? "EXCEPTION_ACCESS_VIOLATION" : "SIGSEGV: segmentation fault",
       windows ? static_cast<int>(0xC0000005u) : 128 + 11},
      {"abort", "SIGABRT: aborted", windows ? 3 : 128 + 6},
      // A stack overflow still leaves its entries, written on the room kept back for them.
      {"overflow", windows ? "EXCEPTION_STACK_OVERFLOW" : "SIGSEGV: segmentation fault",
       windows ? static_cast<int>(0xC00000FDu) : 128 + 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.child);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers take a stack overflow for themselves and report it their own way.
    if (std::string(c.child) == "overflow") continue;
#endif
    if (std::string(c.child) == "overflow" && underWine()) {
      // Wine 8 ends a thread whose stack overflows before any handler runs ("stack overflow
      // ... bytes" in virtual_setup_exception): the room SetThreadStackGuarantee keeps back is
      // Windows' own.
      std::printf("skipped under Wine: a stack overflow reaches no handler there\n");
      continue;
    }
    TempDir tmp;
    std::string box;
    ProcResult r = runChild(c.child, tmp.path(), box);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.name + "\n");
    std::string log = slurp(os::join({tmp.path(), "brasken-launcher", "launcher.log"}));
    EXPECT_TRUE(RE2::FullMatch(log, std::string("(?s)") + stamp + " start child\n" + stamp +
                                        " panic: " + RE2::QuoteMeta(c.name) + "\n.+\n" + stamp +
                                        " stopped: " + RE2::QuoteMeta(c.name) + "\n"))
        << log;
  }
}

int main(int argc, char** argv) {
  self = argv[0];
  if (argc == 2 && std::string(argv[1]).rfind("--child=", 0) == 0) return childMain(argv[1] + 8);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
