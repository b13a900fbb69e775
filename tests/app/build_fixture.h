// The fixture of the builds end to end: a temporary home and configuration, a game folder, a
// code host on the local port of the test program's settings serving a folder of
// repositories, and a record loaded with the embedded test manifest.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "codehost.h"
#include "platform/os.h"
#include "testutil.h"

namespace brasken {

using namespace std::chrono_literals;

// Whether a process still runs (a zombie waiting for its reaper does not count).
inline bool running(int pid) {
  std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t k = stat.rfind(')');
  return k != std::string::npos && k + 2 < stat.size() && stat[k + 2] != 'Z';
}

inline const char* const stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";

// A temporary home and configuration, a game folder, a code host serving a folder of
// repositories, and a record loaded with the embedded test manifest.
class BuildTest : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv env{{{"HOME", tmp.path() + "/home"},
                 {"XDG_CONFIG_HOME", tmp.path() + "/config"},
                 {"XDG_CACHE_HOME", tmp.path() + "/cache"}}};
  codehost::Server host{TEST_PORT};
  App a;

  // A build task must not outlive the record it works on.
  void TearDown() override {
    if (a.session.running()) {
      a.cancel();
      runToEnd();
    }
  }

  void SetUp() override {
    host.prefix("/", codehost::tree(tmp.path() + "/host"));
    tmp.write("Game Folder/game.dat");
    a.load(*game::loadManifest(embeddedManifest));
    a.st.Game = tmp.path() + "/Game Folder";
    a.st.Root = tmp.path() + "/root";
    repo("quenby/brasken-tools", "main", "tools.txt", "the shared tools\n");
  }

  // Puts a file into a repository at a reference on the code host.
  void repo(const std::string& name, const std::string& ref, const std::string& file,
            const std::string& content) {
    tmp.write("host/" + name + "/" + ref + "/" + file, content);
  }
  // A new setup at the same commit, which no real commit does: what was kept of it goes too.
  void setup(const std::string& script) {
    repo("quenby/marrowvale", commit, "setup.sh", script);
    removeTree(tmp.path() + "/cache/brasken-launcher/archives");
  }

  // The environment of a launcher run as a process of its own: this fixture's home and
  // configuration, the X display, and `more`.
  std::map<std::string, std::string> launcherEnv(const std::string& display,
                                                 std::map<std::string, std::string> more = {}) {
    more.insert({{"HOME", tmp.path() + "/home"},
                 {"XDG_CONFIG_HOME", tmp.path() + "/config"},
                 {"XDG_CACHE_HOME", tmp.path() + "/cache"},
                 {"DISPLAY", display}});
    return more;
  }

  // Runs ticks until the build's end has been applied on the UI thread.
  bool runToEnd(std::chrono::seconds limit = 30s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      window::input() = window::Input{};
      a.Update();
      if (a.session.serial() != 0 && !a.session.running()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }  // Cancels the build under way: it settles within seconds, back on the start screen, and its
  // setup never ran.
  void cancelSettles() {
    auto t0 = std::chrono::steady_clock::now();
    a.cancel();
    ASSERT_TRUE(runToEnd(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    a.Update();
    EXPECT_EQ(a.scr(), scStart);
    EXPECT_FALSE(os::fileExists(a.repoDir() + "/ran"));
  }

  std::string diagnostics() { return slurp(tmp.path() + "/config/brasken-launcher/launcher.log"); }
  std::vector<std::string> lines() { return a.session.lines(); }
  std::string reason() { return a.session.progress().reason; }
  Progress progress() { return a.session.progress(); }
};

}  // namespace brasken
