// The runner with real programs on real pseudo terminals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "base/text.h"
#include "platform/os.h"
#include "platform/term.h"

namespace brasken {

namespace {

using namespace std::chrono_literals;

// This binary run as a helper child (argument --term-helper=group), before the tests start: a
// process that moves into a process group of its own, ignores SIGTERM and starts a child; both
// print their pid and sleep.
const bool helper = [] {
  auto cmdline = os::readFile("/proc/self/cmdline");
  using namespace std::string_literals;
  if (!cmdline || cmdline->find("\0--term-helper=group\0"s) == std::string::npos) {
    return false;
  }
  setpgid(0, 0);
  signal(SIGTERM, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  fork();
  std::printf("pid=%d\n", getpid());
  std::fflush(stdout);
  for (;;) pause();
}();

std::string selfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// ---- Start, Read, Wait, Kill

struct TempDir {
  std::string path;
  TempDir() {
    std::string t = os::tempDir() + "/term-test-XXXXXX";
    path = mkdtemp(t.data()) ? t : "";
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

struct Ran {
  std::string out;  // line ends as the terminal gives them, CR LF
  int64_t code = 0;
};

Ran runToEnd(term::Proc& p) {
  Ran r;
  char buf[4096];
  for (;;) {
    auto n = p.Read(buf, sizeof buf);
    if (!n) {
      ADD_FAILURE() << n.error().msg;
      break;
    }
    if (*n == 0) break;
    r.out.append(buf, *n);
  }
  r.code = p.Wait();
  return r;
}

Ran run(const std::string& dir, const std::string& name, const std::vector<std::string>& args) {
  auto p = term::Start(dir, name, args);
  if (!p) {
    ADD_FAILURE() << p.error().msg;
    return {};
  }
  return runToEnd(**p);
}

std::string sh(const std::string& dir, const std::string& script) {
  return text::replaceAll(run(dir, "sh", {"-c", script}).out, "\r\n", "\n");
}

// A process that has ended, reaped or not, counts as gone.
bool gone(pid_t pid) {
  auto stat = os::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return kill(pid, 0) != 0;
  size_t close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() &&
         (stat->at(close + 2) == 'Z' || stat->at(close + 2) == 'X');
}

// Rounds alternate between a reader that keeps up and one that only starts once the program
// has ended, when all of its output still waits in the terminal.
TEST(TermStart, OutputArrivesWholeUpToTheLastInstant) {
  std::string want;
  for (int i = 1; i <= 5000; i++) want += std::to_string(i) + "\r\n";
  want += "last";
  for (int round = 0; round < 6; round++) {
    auto p = term::Start("", "sh", {"-c", "seq 1 5000; printf last"});
    ASSERT_TRUE(p) << p.error().msg;
    if (round % 2) std::this_thread::sleep_for(300ms);
    auto r = runToEnd(**p);
    EXPECT_EQ(r.out.size(), want.size()) << "round " << round;
    EXPECT_EQ(r.out, want) << "round " << round;
  }
}

TEST(TermStart, ExitCodes) {
  const std::pair<const char*, int64_t> cases[] = {
      {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -KILL $$", 128 + SIGKILL}};
  for (const auto& [script, code] : cases) {
    EXPECT_EQ(run("", "sh", {"-c", script}).code, code) << script;
  }
}

TEST(TermStart, TerminalFolderEnvironmentAndArguments) {
  EXPECT_EQ(sh("", "stty size"), "50 250\n");
  EXPECT_EQ(sh("", "echo err >&2; echo out"), "err\nout\n");

  TempDir d;
  std::string real = std::filesystem::canonical(d.path).string();
  EXPECT_EQ(sh(d.path, "pwd -P"), real + "\n");

  os::setEnv("TERM_TEST_VALUE", "from the launcher");
  EXPECT_EQ(sh("", "printf %s \"$TERM_TEST_VALUE\""), "from the launcher");

  // A launcher started from a menu has no terminal type: the setup gets one; one that has a
  // type passes its own on.
  const char* had = std::getenv("TERM");
  std::string old = had ? had : "";
  unsetenv("TERM");
  EXPECT_EQ(sh("", "printf %s \"$TERM/$TERM_TEST_VALUE\""), "xterm-256color/from the launcher");
  setenv("TERM", "dumb", 1);
  EXPECT_EQ(sh("", "printf %s \"$TERM\""), "dumb");
  if (had) {
    setenv("TERM", old.c_str(), 1);
  } else {
    unsetenv("TERM");
  }

  auto r = run("", "sh", {"-c", "printf '[%s]' \"$0\" \"$@\"", "zero", "a b", "", "c\"d"});
  EXPECT_EQ(r.out, "[zero][a b][][c\"d]");
}

TEST(TermStart, WriteReachesTheProgram) {
  auto p = term::Start("", "sh", {"-c", "read x; echo \"got $x\""});
  ASSERT_TRUE(p) << p.error().msg;
  ASSERT_TRUE((*p)->Write("hi\n", 3));
  auto r = runToEnd(**p);
  EXPECT_NE(r.out.find("got hi"), std::string::npos) << r.out;
}

TEST(TermStart, TheKernelTellsAQuestionFromWork) {
  // Whether the setup sleeps in a read of its terminal, and whether that terminal echoes, as a
  // process of its foreground group (a child of the shell, not the shell) does it.
  struct Case {
    const char* what;
    const char* script;
    bool reading;
    bool echoing;
  } cases[] = {
      {"a question", "printf 'Overwrite the old build? [y/N] '; read a; echo \"got $a\"", true,
       true},
      {"a question of a child", "sh -c 'printf \"Name: \"; read a; echo \"got $a\"'", true, true},
      {"a password", "stty -echo; printf 'Password: '; read a; stty echo; echo \"got $a\"", true,
       false},
      {"a progress line, then work", "printf '[12/60] Building CXX object a.o'; sleep 3", false,
       true},
      {"another read than the terminal's", "printf 'x'; sleep 3 | cat", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = term::Start("", "sh", {"-c", c.script});
    ASSERT_TRUE(p) << p.error().msg;
    // Give it time to reach its read or its work.
    std::optional<bool> reading;
    for (int i = 0; i < 100; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      reading = (*p)->Reading();
      if (reading == c.reading && i >= 10) break;
    }
    EXPECT_EQ(reading, c.reading);
    EXPECT_EQ((*p)->Echoing(), c.echoing);
    if (c.reading) {
      ASSERT_TRUE((*p)->Write("y\r", 2));
      auto r = runToEnd(**p);
      EXPECT_NE(r.out.find("got y"), std::string::npos) << r.out;
      // Echo off: what was typed never comes back.
      EXPECT_EQ(r.out.find("y\r\ngot") != std::string::npos, c.echoing) << r.out;
    } else {
      term::Kill((*p)->Pid);
      (void)runToEnd(**p);
    }
  }
}

TEST(TermStart, StartFailures) {
  auto p = term::Start("", "term-test-no-such-program", {});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().msg,
            "exec: \"term-test-no-such-program\": executable file not found in $PATH");

  p = term::Start("", "./term-test-no-such-program", {});
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().msg.find("./term-test-no-such-program"), std::string::npos);

  TempDir d;
  p = term::Start(d.path + "/missing", "sh", {"-c", "true"});
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().msg.find(d.path + "/missing"), std::string::npos) << p.error().msg;
}

// A name with a slash is found from the launcher's folder even though the program runs in
// another one.
TEST(TermStart, PathNameFromTheLaunchersFolder) {
  TempDir here, there;
  ASSERT_TRUE(
      os::writeFileAtomic(here.path + "/hello.sh", "#!/bin/sh\necho hello from $(pwd -P)\n", 0755));
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(here.path);
  auto p = term::Start(there.path, "./hello.sh", {});
  std::filesystem::current_path(old);
  ASSERT_TRUE(p) << p.error().msg;
  auto r = runToEnd(**p);
  EXPECT_EQ(r.out, "hello from " + std::filesystem::canonical(there.path).string() + "\r\n");
}

TEST(TermStart, NoDescriptorLeaks) {
  // What this process lets every child inherit is not ours to judge; ls itself holds the
  // folder it lists open on the lowest free number.
  std::set<int> held = {0, 1, 2};
  for (const auto& e : os::listDir("/proc/self/fd")) {
    int fd = std::atoi(e.name.c_str());
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) held.insert(fd);
  }
  int lowest = 0;
  while (held.contains(lowest)) lowest++;
  held.insert(lowest);
  std::set<std::string> want;
  for (int fd : held) want.insert(std::to_string(fd));
  auto fds = [](std::string listing) {
    std::set<std::string> s;
    for (const auto& f : text::split(text::replaceAll(listing, "\r\n", "\n"), "\n")) {
      if (!f.empty()) s.insert(f);
    }
    return s;
  };
  EXPECT_EQ(fds(run("", "ls", {"-1", "/proc/self/fd"}).out), want);
  auto out = term::Command("ls", {"-1", "/proc/self/fd"}).Output();
  ASSERT_TRUE(out) << out.error().msg;
  EXPECT_EQ(fds(*out), want);
}

// The numbers of every complete line "<key><pid>" in the output.
std::vector<pid_t> pidsAfter(const std::string& out, const std::string& key) {
  std::vector<pid_t> pids;
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    size_t end = out.find_first_of("\r\n", at);
    if (end != std::string::npos) pids.push_back(std::atoi(out.c_str() + at + key.size()));
  }
  return pids;
}

TEST(TermStart, StreamEndsThoughABackgroundProcessHoldsTheTerminal) {
  auto t0 = std::chrono::steady_clock::now();
  auto r = run("", "sh", {"-c", "sleep 30 & echo bg=$!; echo done"});
  auto took = std::chrono::steady_clock::now() - t0;
  for (pid_t p : pidsAfter(r.out, "bg=")) kill(p, SIGKILL);
  EXPECT_LT(took, 10s);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("done\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(pidsAfter(r.out, "bg=").size(), 1u);
}

TEST(TermStart, StreamEndsThoughABackgroundProcessKeepsPrinting) {
  auto r = run("", "sh",
               {"-c",
                "sh -c 'echo spam=$$; while :; do echo spam; done' & "
                "sleep 0.3; echo bye"});
  for (pid_t p : pidsAfter(r.out, "spam=")) term::Kill(p);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("bye\r\n"), std::string::npos);
}

TEST(TermKill, EndsTheWholeTree) {
  // A child in a session of its own, one that ignores SIGTERM, one in a process group of its
  // own with a child of its own, and one whose parent has already gone. All of them ignore the
  // hangup that the end of the terminal's session sends, so only Kill can end them.
  const std::string script =
      "trap '' HUP\n"
      "setsid sh -c 'echo pid=$$; exec sleep 300' &\n"
      "sh -c 'trap \"\" TERM; echo pid=$$; while :; do sleep 1; done' &\n"
      "'" +
      selfPath() +
      "' --term-helper=group &\n"
      "(sh -c 'echo pid=$$; exec sleep 300' &)\n"
      "echo pid=$$; wait\n";
  auto p = term::Start("", "sh", {"-c", script});
  ASSERT_TRUE(p) << p.error().msg;
  std::string out;
  char buf[4096];
  while (pidsAfter(out, "pid=").size() < 6) {
    auto n = (*p)->Read(buf, sizeof buf);
    ASSERT_TRUE(n && *n > 0) << out;
    out.append(buf, *n);
  }
  auto pids = pidsAfter(out, "pid=");
  ASSERT_EQ(pids.size(), 6u) << out;
  for (pid_t pid : pids) ASSERT_FALSE(gone(pid)) << pid;

  term::Kill((*p)->Pid);
  for (pid_t pid : pids) EXPECT_TRUE(gone(pid)) << pid << " survived\n" << out;
  auto r = runToEnd(**p);
  EXPECT_EQ(r.code, 128 + SIGKILL);

  // Gone already, or never there: nothing happens.
  term::Kill((*p)->Pid);
  term::Kill(0);
  term::Kill(-1);
}

// Live processes whose command line holds the given text.
std::vector<pid_t> runningWith(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& e : os::listDir("/proc")) {
    pid_t pid = std::atoi(e.name.c_str());
    auto cmdline = os::readFile("/proc/" + e.name + "/cmdline");
    if (pid > 0 && cmdline && cmdline->find(text) != std::string::npos && !gone(pid)) {
      found.push_back(pid);
    }
  }
  return found;
}

// Children that keep coming, each in a session of its own: one that appears between looking
// at the tree and ending it must not get away.
TEST(TermKill, EndsATreeThatKeepsForking) {
  const std::string tag = "300." + std::to_string(getpid());
  auto p = term::Start(
      "", "sh", {"-c", "trap '' HUP; while :; do setsid sleep " + tag + " & echo pid=$!; done"});
  ASSERT_TRUE(p) << p.error().msg;
  std::string out;
  char buf[4096];
  while (pidsAfter(out, "pid=").size() < 50) {
    auto n = (*p)->Read(buf, sizeof buf);
    ASSERT_TRUE(n && *n > 0) << out;
    out.append(buf, *n);
  }
  term::Kill((*p)->Pid);
  auto left = runningWith(std::string("sleep\0", 6) + tag);
  for (pid_t pid : left) kill(pid, SIGKILL);
  EXPECT_TRUE(left.empty()) << left.size() << " survived";
  EXPECT_EQ(runToEnd(**p).code, 128 + SIGKILL);
}

// ---- Command

TEST(TermCommand, OutputRunAndErrors) {
  auto out = term::Command("sh", {"-c", "printf out; printf err >&2"}).Output();
  ASSERT_TRUE(out) << out.error().msg;
  EXPECT_EQ(*out, "out");

  EXPECT_TRUE(term::Command("true", {}).Run());
  auto st = term::Command("sh", {"-c", "echo noise; exit 3"}).Run();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg, "exit status 3");
  out = term::Command("sh", {"-c", "printf partial; exit 4"}).Output();
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().msg, "exit status 4");

  for (auto c : {term::Command("term-test-no-such-program", {}),
                 term::Command("./term-test-no-such-program", {})}) {
    st = c.Run();
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().msg.find("term-test-no-such-program"), std::string::npos);
    EXPECT_FALSE(c.Spawn());
  }
}

TEST(TermCommand, FolderAndEnvironment) {
  TempDir d;
  auto c = term::Command("sh", {"-c", "pwd -P; echo \"$TERM_TEST_A|$TERM_TEST_B|$TERM_TEST_C\""});
  c.dir = d.path;
  c.env = {"TERM_TEST_A=added", "TERM_TEST_B=replaced"};
  os::setEnv("TERM_TEST_B", "original");
  os::setEnv("TERM_TEST_C", "inherited");
  auto out = c.Output();
  ASSERT_TRUE(out) << out.error().msg;
  EXPECT_EQ(*out, std::filesystem::canonical(d.path).string() + "\nadded|replaced|inherited\n");
  EXPECT_EQ(os::getEnv("TERM_TEST_B"), "original");

  c.dir = d.path + "/missing";
  auto st = c.Run();
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().msg.find(c.dir), std::string::npos) << st.error().msg;
}

std::vector<pid_t> zombieChildren() {
  std::vector<pid_t> z;
  for (const auto& e : os::listDir("/proc")) {
    auto stat = os::readFile("/proc/" + e.name + "/stat");
    if (!stat) continue;
    size_t close = stat->rfind(')');
    char state = 0;
    long ppid = 0;
    if (close == std::string::npos ||
        std::sscanf(stat->c_str() + close + 1, " %c %ld", &state, &ppid) != 2) {
      continue;
    }
    if (ppid == getpid() && state == 'Z') z.push_back(std::atoi(e.name.c_str()));
  }
  return z;
}

TEST(TermCommand, SpawnRunsInTheBackgroundAndLeavesNoZombie) {
  TempDir d;
  auto c = term::Command("sh", {"-c", "sleep 0.2; echo ran > out"});
  c.dir = d.path;
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(c.Spawn());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 150ms);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!os::fileExists(d.path + "/out") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(os::fileExists(d.path + "/out"));
  while (!zombieChildren().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(zombieChildren().empty());
}

}  // namespace

}  // namespace brasken
