// A build session on its own, without the record: a real setup in a real pseudo terminal, in a
// build folder whose sources are a checkout already (so no download is asked for), its outcome
// as a type, cancel, and a session that ends while its setup runs.
#include "builds/session.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/os.h"
#include "testutil.h"

namespace brasken {

namespace {

using namespace std::chrono_literals;

class SessionTest : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv env{{{"HOME", tmp.path() + "/home"}, {"XDG_CONFIG_HOME", tmp.path() + "/config"}}};
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Outcome> outcome;

  // A plan whose build folder holds a ".git" folder and the setup script.
  BuildPlan plan(const std::string& script) {
    BuildPlan p;
    p.m.Repo = "quenby/marrowvale";
    p.m.Setup = {{"default", {"sh", "setup.sh", "{game}"}}};
    p.st.Game = tmp.path() + "/game";
    p.st.Root = tmp.path() + "/root";
    p.commit = "main";
    p.repoDir = p.st.Root + "/marrowvale";
    p.webBase = "http://127.0.0.1:9";  // never asked: the folder is a checkout
    tmp.mkdir("root/marrowvale/.git");
    tmp.write("root/marrowvale/setup.sh", script);
    return p;
  }
  BuildSession::Ended ended() {
    return [this](int64_t, Outcome o) {
      std::lock_guard l(mu);
      outcome = o;
      cv.notify_all();
    };
  }
  std::optional<Outcome> waitForOutcome(std::chrono::seconds d = 20s) {
    std::unique_lock l(mu);
    cv.wait_for(l, d, [&] { return outcome.has_value(); });
    return outcome;
  }
  // Waits until the setup's output holds text.
  bool waitForOutput(BuildSession& s, const std::string& text) {
    for (int i = 0; i < 1000; i++) {
      for (const auto& line : s.lines())
        if (line.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(SessionTest, OutcomesAsTheSetupEnds) {
  struct Case {
    const char* script;
    Outcome want;
    int64_t code;
    const char* reason;
  } cases[] = {
      {"echo '[1/2] One'\necho '[2/2] Two'\n", {Outcome::succeeded, 0}, 0, ""},
      {"echo '[1/2] One'\nexit 3\n",
       {Outcome::setupFailed, 3},
       3,
       "The setup ended with exit code 3."},
      {"echo 'Setup stopped: no compiler'\nexit 1\n", {Outcome::setupFailed, 1}, 1, "No compiler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    outcome.reset();
    BuildSession s;
    // The build folder's lock, as a launcher takes it, makes the folder of the build logs.
    BuildPlan p = plan(c.script);
    auto lock = builds::lockBuild(p.st.Root, p.m.name());
    ASSERT_TRUE(lock) << lock.error().msg;
    int64_t serial = s.start(p, std::move(*lock), ended());
    EXPECT_EQ(serial, 1);
    EXPECT_EQ(s.serial(), 1);
    auto got = waitForOutcome();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want);
    EXPECT_EQ(got->code(), c.code);
    // The task counts as ended once the outcome is on its way.
    for (int i = 0; i < 500 && s.running(); i++) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(s.running());
    EXPECT_EQ(s.progress().reason, c.reason);
    EXPECT_FALSE(s.cancelled());
    std::string log = slurp(s.logPath());
    EXPECT_NE(log.find(text::strf("\n== exit code %lld after ", static_cast<long long>(c.code))),
              std::string::npos)
        << log;
    // The lock went with the build: another launcher may build now.
    auto again = builds::lockBuild(p.st.Root, p.m.name());
    EXPECT_TRUE(again) << again.error().msg;
  }
}

TEST_F(SessionTest, ASetupThatCannotStartFailsBeforeTheSetup) {
  BuildPlan p = plan("");
  p.m.Setup = {{"default", {"/no/such/program"}}};
  BuildSession s;
  s.start(p, nullptr, ended());
  auto got = waitForOutcome();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->kind, Outcome::failedBeforeSetup);
  EXPECT_EQ(got->code(), -1);
  EXPECT_EQ(s.progress().reason.rfind("Could not start the setup: ", 0), 0u) << s.progress().reason;
}

TEST_F(SessionTest, CancelAndLeaveCountAsCancelled) {
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "left" : "cancelled");
    outcome.reset();
    BuildSession s;
    // Left, the build runs on to its own end, which then counts as cancelled although the
    // setup succeeded; cancelled, its setup is killed.
    s.start(plan(leave ? "echo started\nsleep 1\n" : "echo started\nexec sleep 30\n"), nullptr,
            ended());
    ASSERT_TRUE(waitForOutput(s, "started"));
    if (leave) {
      s.leave();
    } else {
      s.cancel();
    }
    auto got = waitForOutcome();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, Outcome::cancelled);
    EXPECT_EQ(got->code(), -2);
    EXPECT_EQ(s.cancelled(), !leave);
  }
}

TEST_F(SessionTest, ASessionThatEndsCancelsItsBuildAndWaitsForIt) {
  std::string pidFile = tmp.path() + "/setup.pid";
  auto start = std::chrono::steady_clock::now();
  {
    BuildSession s;
    s.start(plan("echo $$ > '" + pidFile + "'\necho started\nexec sleep 30\n"), nullptr, ended());
    ASSERT_TRUE(waitForOutput(s, "started"));
  }
  // The destructor returned: the task has ended, with its outcome told, and the setup is gone.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Outcome::cancelled);
  int pid = std::stoi(slurp(pidFile));
  bool gone = false;
  for (int i = 0; i < 200 && !gone; i++) {
    gone = kill(pid, 0) != 0;
    if (!gone) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(gone) << "the setup " << pid << " still runs";
}

// Whether the /proc entries of a running program named comm are hidden from this process.
std::optional<bool> procHidden(const std::string& comm) {
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  while (dirent* e = proc ? readdir(proc.get()) : nullptr) {
    std::string dir = std::string("/proc/") + e->d_name;
    if (slurp(dir + "/comm") == comm + "\n") return !os::readFile(dir + "/syscall");
  }
  return std::nullopt;
}

TEST_F(SessionTest, APasswordAskedByASetUserIdProgramIsAQuestion) {
  // sudo, run by an ordinary user, hides its /proc entries from the launcher, which then
  // cannot see it read the terminal. Its prompt with the echo off is a question at once; the
  // answer reaches it and is kept nowhere. The test installs a stand-in set-user-ID root and
  // runs itself again as "nobody" (uid 65534), which takes root.
  const char* helper = std::getenv("BRASKEN_SETUID_HELPER");
  if (helper == nullptr) {
    if (geteuid() != 0)
      GTEST_SKIP() << "only root can install a set-user-ID program and run this as another user";
    TempDir shared;
    struct statvfs fs {};
    if (statvfs(shared.path().c_str(), &fs) == 0 && (fs.f_flag & ST_NOSUID) != 0)
      GTEST_SKIP() << shared.path() << " is mounted nosuid: no set-user-ID program runs there";
    ASSERT_EQ(chmod(shared.path().c_str(), 0755), 0);
    std::string installed = shared.path() + "/asks-password", self = shared.path() + "/test";
    std::filesystem::copy_file(ASKS_PASSWORD, installed);
    std::filesystem::copy_file("/proc/self/exe", self);
    ASSERT_EQ(chown(installed.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(installed.c_str(), 04755), 0);
    ASSERT_EQ(chmod(self.c_str(), 0755), 0);
    std::string work = shared.mkdir("work");
    ASSERT_EQ(chown(work.c_str(), 65534, 65534), 0);
    std::map<std::string, std::string> env{{"BRASKEN_SETUID_HELPER", installed}, {"TMPDIR", work}};
    // A sanitizer's suppressions may lie where the other user cannot read them: a copy goes
    // along.
    if (const char* tsan = std::getenv("TSAN_OPTIONS")) {
      std::string options = tsan;
      if (size_t at = options.find("suppressions="); at != std::string::npos) {
        size_t from = at + std::strlen("suppressions="), to = options.find(' ', from);
        std::string file = options.substr(from, to == std::string::npos ? to : to - from);
        std::filesystem::copy_file(file, shared.path() + "/tsan.supp");
        options.replace(from, file.size(), shared.path() + "/tsan.supp");
      }
      env["TSAN_OPTIONS"] = options;
    }
    Child again({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", self,
                 "--gtest_filter=SessionTest.APasswordAskedByASetUserIdProgramIsAQuestion"},
                env);
    EXPECT_EQ(again.wait(60), 0) << again.err();
    return;
  }

  ASSERT_NE(geteuid(), 0u);
  BuildPlan p = plan("echo '[1/2] Installing what the build needs'\n'" + std::string(helper) +
                     "' 's\xc3\xa9same' || exit 3\necho '[2/2] Done'\n");
  auto lock = builds::lockBuild(p.st.Root, p.m.name());
  ASSERT_TRUE(lock) << lock.error().msg;
  BuildSession s;
  s.start(p, std::move(*lock), ended());
  ASSERT_TRUE(waitForOutput(s, "[sudo] password for"));
  auto shown = std::chrono::steady_clock::now();
  EXPECT_EQ(procHidden("asks-password"), true) << "the stand-in's /proc is not hidden";
  bool asking = false;
  while (!asking && std::chrono::steady_clock::now() - shown < 3s) {
    asking = s.progress().asking;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(asking) << "the prompt was no question within 3 s";
  for (std::string key : {"s", "\xc3\xa9", "s", "a", "m", "e", "\r"})
    ASSERT_TRUE(s.send(key)) << key;
  auto got = waitForOutcome();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (Outcome{Outcome::succeeded, 0})) << s.progress().reason;
  for (const auto& line : s.lines()) EXPECT_EQ(line.find("same"), std::string::npos) << line;
  std::string log = slurp(s.logPath());
  EXPECT_EQ(log.find("same"), std::string::npos) << log;
}

}  // namespace

}  // namespace brasken
