// A launcher that dies in the middle of a build takes its setup with it: the real launcher,
// killed with SIGKILL while its setup runs helpers of every kind, leaves nothing running, and
// no second setup starts in the same folder meanwhile.
#include <gtest/gtest.h>
#include <signal.h>

#include "build_fixture.h"

namespace brasken {

TEST_F(BuildTest, ALauncherKilledMidBuildLeavesNothingOfItsSetup) {
  // Helpers that a plain kill of the setup would leave: one in a session of its own, one that
  // ignores TERM, and a shell that ignores TERM and HUP with a child of its own. Each writes
  // its pid, then sleeps far longer than the test.
  setup(R"(setsid sh -c 'echo $$ > own-session; exec sleep 300' &
sh -c 'trap "" TERM; echo $$ > ignores-term; exec sleep 300' &
sh -c 'trap "" TERM HUP; echo $$ > ignores-hup; sleep 300 & echo $! > grandchild; wait' &
echo '[1/2] Helpers started'
sleep 300
)");
  a.save();
  Xvfb x;
  ASSERT_TRUE(x.ok());
  Child launcher({E2E_LAUNCHER, "-build"},
                 launcherEnv(x.display(), {{"SDL_RENDER_DRIVER", "software"}}));
  const std::string dir = tmp.path() + "/root/marrowvale/";
  std::vector<int> helpers;
  for (int i = 0; i < 600; i++) {
    helpers.clear();
    for (const char* f : {"own-session", "ignores-term", "ignores-hup", "grandchild"})
      if (int pid = std::atoi(slurp(dir + f).c_str()); pid > 0) helpers.push_back(pid);
    if (helpers.size() == 4) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(helpers.size(), 4u) << diagnostics();
  for (int pid : helpers) ASSERT_TRUE(running(pid)) << pid;

  launcher.signal(SIGKILL);
  auto killed = std::chrono::steady_clock::now();
  // Meanwhile another launcher of the same game never starts a second setup: it is refused
  // while anything of the first one runs. The watcher marks the lock as stopping before it
  // ends the tree, and the mark stays in the lock's file until the next build takes the lock:
  // once the helpers are gone and before another build starts, the file says so.
  bool started = false, sawStopping = false;
  while (std::chrono::steady_clock::now() - killed < 5s) {
    bool anyLeft = false;
    for (int pid : helpers) anyLeft = anyLeft || running(pid);
    if (!started && !anyLeft)
      sawStopping = sawStopping || builds::buildStopping(a.st.Root, a.m.name());
    if (!started) {
      a.msg.clear();
      a.build();
      if (a.scr() == scWork) {
        started = true;
        EXPECT_FALSE(anyLeft) << "a second setup started while the first one still ran";
        a.cancel();
        runToEnd();
      } else {
        // Until the watcher has learnt of its launcher's end, the lock says it builds.
        EXPECT_TRUE(
            a.msg == "The last build of this game is still stopping. Build again in a moment." ||
            a.msg == "Another installer is building this game. Build again once it has finished.")
            << a.msg;
      }
    }
    if (!anyLeft && started) break;
    std::this_thread::sleep_for(20ms);
  }
  for (int pid : helpers) EXPECT_FALSE(running(pid)) << pid << " outlived its launcher by 5 s";
  EXPECT_TRUE(started) << "no build started after the first one's setup was gone";
  EXPECT_TRUE(sawStopping) << "the lock never said that the first build was stopping";
}

}  // namespace brasken
