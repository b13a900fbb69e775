/*
 * Checks the launcher's log and its fatal exits. The log tests call the code in-process with the
 * environment pointed at a temporary folder. The fatal test runs this same program again as a
 * child, because the paths it checks end the process, then compares exit status, stderr and log
 * file.
 */
#include "fatal.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "os.h"
#include "testutil.h"

namespace {

std::string self;

// Accepts Z or a numeric offset and has no anchors, so it can be joined into longer patterns.
const char* stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";

}  // namespace

TEST(Log, EntriesAppendWithTheTimeStamp) {
  TempDir tmp;
  ScopedEnv env({{"XDG_CONFIG_HOME", tmp.path()}, {"TZ", "UTC"}});
  note("start %s %s (%s)", "prog", "v1", "abc");
  // The newline stays as it is: one entry spans two lines and only the first has a stamp.
  note("two\nlines %d", 7);
  EXPECT_EQ(logPath(), tmp.path() + "/brasken-launcher/launcher.log");
  std::string text = slurp(logPath());
  EXPECT_TRUE(RE2::FullMatch(text, std::string(stamp) + R"( start prog v1 \(abc\)\n)" + stamp + " two\nlines 7\n"))
      << text;
}

TEST(Log, ZoneOffsetAndFallbackFolder) {
  {
    ScopedEnv env({{"TZ", "Europe/Berlin"}});
    // localtime_r need not reread TZ, so tzset follows each change.
    tzset();
    // 2024-03-05 13:07:09 UTC is 14:07:09 in Berlin, one hour ahead in winter.
    EXPECT_EQ(rfc3339(1709644029), "2024-03-05T14:07:09+01:00");
  }
  {
    ScopedEnv env({{"TZ", "America/St_Johns"}});
    tzset();
    // 13:07 less 3:30 is 09:37, which covers a negative offset with minutes.
    EXPECT_EQ(rfc3339(1709644029), "2024-03-05T09:37:09-03:30");
  }
  {
    ScopedEnv env({{"TZ", "UTC"}});
    tzset();
    EXPECT_EQ(rfc3339(1709644029), "2024-03-05T13:07:09Z");
  }
  tzset();
  TempDir tmp;
  ScopedEnv env({{"XDG_CONFIG_HOME", ""}, {"HOME", ""}, {"TMPDIR", tmp.path()}});
  EXPECT_EQ(logPath(), tmp.path() + "/brasken-launcher/launcher.log");
  note("x");
  EXPECT_FALSE(slurp(logPath()).empty());
}

TEST(Log, UnwritableLogIsSilent) {
  TempDir tmp;
  // A plain file under the folder's name blocks the log even for root, which permission bits would
  // not.
  tmp.write("brasken-launcher", "a file where the folder belongs");
  ScopedEnv env({{"XDG_CONFIG_HOME", tmp.path()}});
  note("lost");  // must neither fail nor throw
  SUCCEED();
}

// The child side of the fatal tests: this test program, run again with an argument.
int childMain(const std::string& what) {
  // Must precede the throw below, which nothing here catches.
  guard();
  note("start child");
  if (what == "panic") {
    [] { throw std::runtime_error("index out of range"); }();
  }
  fatal(errorOf("launcher.json: something broke"));
}

TEST(Fatal, PanicAndStopLinesStatusAndMessage) {
  TempDir tmp;
  ProcResult r = runProgram({self, "--child=panic"}, {{"XDG_CONFIG_HOME", tmp.path()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "index out of range\n");
  std::string log = slurp(tmp.path() + "/brasken-launcher/launcher.log");
  // start, then "panic: <value>" with the stack dump on the following lines, then "stopped:".
  EXPECT_TRUE(RE2::FullMatch(log, std::string("(?s)") + stamp + " start child\n" + stamp +
                                      " panic: index out of range\n.*main.*\n" + stamp +
                                      " stopped: index out of range\n"))
      << log;

  r = runProgram({self, "--child=fatal"}, {{"XDG_CONFIG_HOME", tmp.path()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "launcher.json: something broke\n");
  log = slurp(tmp.path() + "/brasken-launcher/launcher.log");
  // The log still holds the first child's entries, so only its end is matched.
  EXPECT_TRUE(RE2::PartialMatch(log, std::string(stamp) + " start child\n" + stamp +
                                         " stopped: launcher.json: something broke\n$"))
      << log;
}

int main(int argc, char** argv) {
  self = argv[0];
  // Skips the 8 characters of "--child=", leaving "panic" or "fatal".
  if (argc == 2 && std::string(argv[1]).rfind("--child=", 0) == 0) return childMain(argv[1] + 8);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
