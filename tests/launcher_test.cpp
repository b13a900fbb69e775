// The real executable, run as a user runs it: its command line, its fatal path, and its
// window under a private X server.
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "testutil.h"

namespace {

// A timestamp as the log writes it: date, T, time to the second, then Z or an offset such as
// +02:00. The patterns below are built around it.
const char* stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";

// Surroundings for one run: config and home lie in a fresh temporary folder, so the log holds that
// run alone. The display variables are blank to keep windows off the real desktop; the window
// tests put their own DISPLAY over that.
struct Env {
  TempDir tmp;
  std::map<std::string, std::string> vars() const {
    return {{"XDG_CONFIG_HOME", tmp.path() + "/config"}, {"HOME", tmp.path() + "/home"},
            {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
  }
  std::string log() const { return slurp(tmp.path() + "/config/brasken-launcher/launcher.log"); }
};

}  // namespace

TEST(Launcher, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errHas;
  };
  // Asking for help ends with status 0 and a flag that cannot be parsed with 2. Both print the
  // usage to stderr, which is why the loop looks for it in every case.
  const Case cases[] = {
      {{"-h"}, 0, "start building at once"},
      {{"--help"}, 0, "render each screen into this folder"},
      {{"-nope"}, 2, "flag provided but not defined: -nope"},
      {{"-shots"}, 2, "flag needs an argument: -shots"},
      {{"-build=maybe"}, 2, "invalid boolean value"},
  };
  for (const auto& c : cases) {
    Env env;
    std::vector<std::string> argv = {LAUNCHER};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcResult r = runProgram(argv, env.vars());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the all-games launcher"), std::string::npos) << "usage missing: " << r.err;
    EXPECT_EQ(env.log(), "") << "no start line for " << c.args[0];
  }
}

// Runs two executables whose built-in data does not decode, and expects status 1 with the same
// message on stderr and in the log.
TEST(Launcher, UndecodableDataIsFatal) {
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    const char* prefix;
  };
  // The second executable is given -all so that it reads its catalogue.
  const Case cases[] = {{BROKEN_MANIFEST_LAUNCHER, {}, "launcher.json: "},
                        {BROKEN_CATALOG_LAUNCHER, {"-all"}, "catalog.json: "}};
  for (const auto& c : cases) {
    Env env;
    std::vector<std::string> argv = {c.exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcResult r = runProgram(argv, env.vars());
    EXPECT_EQ(r.status, 1);
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test.
    EXPECT_EQ(r.err.rfind(c.prefix, 0), 0u) << r.err;
    // Exactly the start line and the stop line of this run.
    std::string first = r.err.substr(0, r.err.size() - 1);
    // FullMatch covers the whole log, so an extra line fails. The message from stderr, less its
    // final newline, is quoted because it may hold characters that mean something in a pattern.
    EXPECT_TRUE(RE2::FullMatch(env.log(), std::string(stamp) + " start " + c.exe + " v0\\.7\\.1 \\([0-9a-f]{40}\\)\n" +
                                              stamp + " stopped: " + RE2::QuoteMeta(first) + "\n"))
        << env.log();
  }
}

namespace {

// Waits for a window with the title and gives its id.
std::string findWindow(const std::string& display, const std::string& title) {
  // Up to 100 tries with a pause of 0.1 s, so about 10 s plus the time xdotool itself takes.
  for (int i = 0; i < 100; i++) {
    // xdotool reads the title as a regular expression and prints one window id per line; the first
    // is taken.
    ProcResult r = runProgram({"xdotool", "search", "--name", title}, {{"DISPLAY", display}}, 10);
    if (r.status == 0 && !r.out.empty()) return r.out.substr(0, r.out.find('\n'));
    usleep(100000);
  }
  return "";
}

// If the geometry cannot be read, both numbers stay 0 and the caller's size check fails.
std::pair<int, int> windowSize(const std::string& display, const std::string& id) {
  ProcResult r = runProgram({"xdotool", "getwindowgeometry", id}, {{"DISPLAY", display}}, 10);
  int w = 0, h = 0;
  RE2::PartialMatch(r.out, R"(Geometry: (\d+)x(\d+))", &w, &h);
  return {w, h};
}

}  // namespace

TEST(Launcher, WindowOpensTitledAndClosesWithStatusZero) {
  Xvfb x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    std::string title;
  };
  // The -all flag moves the first executable from the single game to the catalogue. The second
  // starts in the catalogue, and -all=false takes it back.
  const Case cases[] = {
      {LAUNCHER, {}, "Marrow Vale \u2014 brasken installer v0.7.1"},
      {LAUNCHER, {"-all"}, "Brasken launcher v0.7.1"},
      {ALL_LAUNCHER, {}, "Brasken launcher v0.7.1"},
      {ALL_LAUNCHER, {"-all=false"}, "Marrow Vale \u2014 brasken installer v0.7.1"},
  };
  for (const auto& c : cases) {
    Env env;
    auto vars = env.vars();
    vars["DISPLAY"] = x.display();
    vars["SDL_RENDER_DRIVER"] = "software";
    std::vector<std::string> argv = {c.exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child launcher(argv, vars);
    // The pattern covers both titles, since one writes the name in lower case and the other with a
    // capital.
    std::string id = findWindow(x.display(), "brasken|Brasken");
    ASSERT_FALSE(id.empty()) << c.exe;
    ProcResult name = runProgram({"xdotool", "getwindowname", id}, {{"DISPLAY", x.display()}});
    EXPECT_EQ(name.out, c.title + "\n");
    EXPECT_EQ(windowSize(x.display(), id), (std::pair{900, 580}));
    launcher.signal(SIGTERM);  // no window manager here: SIGTERM is the close request
    // Status 0 shows that the launcher handled the signal and left by itself; the signal's default
    // action would have killed it.
    EXPECT_EQ(launcher.wait(10), 0) << launcher.err();
    EXPECT_TRUE(RE2::PartialMatch(env.log(), std::string("^") + stamp + " start ")) << env.log();
  }
}

TEST(Launcher, WindowFollowsTheDesktopScale) {
  Xvfb x;
  ASSERT_TRUE(x.ok());
  // The resource has to be on the X server before the launcher starts. 192 dpi is twice the usual
  // 96, so the 900x580 window is expected at 1800x1160.
  ProcResult r = runProgram({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}, {{"DISPLAY", x.display()}});
  ASSERT_EQ(r.status, 0) << r.err;
  Env env;
  auto vars = env.vars();
  vars["DISPLAY"] = x.display();
  Child launcher({LAUNCHER}, vars);
  std::string id = findWindow(x.display(), "brasken");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(windowSize(x.display(), id), (std::pair{1800, 1160}));
  // SIGINT closes the window as cleanly as SIGTERM does.
  launcher.signal(SIGINT);
  EXPECT_EQ(launcher.wait(10), 0);
}
