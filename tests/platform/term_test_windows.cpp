// The runner on Windows: real cmd scripts in a real pseudo console, and Kill of a whole tree.
// Under Wine 8 a pseudo console delivers none of the program's output (exit codes, the folder,
// the environment and the end of the stream behave as on Windows), so what is checked through
// the output is skipped there and checked through files instead where it can be.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "platform/os.h"
#include "platform/term.h"
#include "platform/win.h"
#include "testutil.h"

#include <shellapi.h>

namespace brasken {

namespace {

using namespace std::chrono_literals;

std::string selfPath() {
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return os::narrow(std::wstring_view(buf, n));
}

// This binary run as a leaf of a process tree (--term-helper=leaf DIR), before the tests
// start: it notes its process id as a file in DIR and waits to be ended.
const bool helper = [] {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // --term-helper=echo FILE ARGS...: writes the arguments it got into FILE, one a line.
  if (argv && argc >= 3 && std::wstring(argv[1]) == L"--term-helper=echo") {
    std::string got;
    for (int i = 3; i < argc; i++) got += os::narrow(argv[i]) + "\n";
    (void)os::writeFileAtomic(os::narrow(argv[2]), got, 0644);
    ExitProcess(0);
  }
  if (!argv || argc != 3 || std::wstring(argv[1]) != L"--term-helper=leaf") return false;
  std::string dir = os::narrow(argv[2]);
  (void)os::writeFileAtomic(os::join({dir, "pid-" + std::to_string(GetCurrentProcessId())}), "",
                            0644);
  for (;;) Sleep(INFINITE);
}();

struct Ran {
  std::string out;
  int64_t code = 0;
};

Ran run(const std::string& dir, const std::string& name, const std::vector<std::string>& args) {
  Ran r;
  auto p = term::Start(dir, name, args);
  if (!p) {
    ADD_FAILURE() << p.error().msg;
    return r;
  }
  char buf[4096];
  for (;;) {
    auto n = (*p)->Read(buf, sizeof buf);
    if (!n) {
      ADD_FAILURE() << n.error().msg;
      break;
    }
    if (*n == 0) break;
    r.out.append(buf, *n);
  }
  r.code = (*p)->Wait();
  return r;
}

bool gone(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return true;
  bool ended = WaitForSingleObject(h, 5000) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
}

TEST(TermStartWindows, ExitCodes) {
  TempDir tmp;
  // The code is the 32-bit value widened without sign: -1 is 4294967295.
  const std::pair<const char*, int64_t> cases[] = {
      {"0", 0}, {"3", 3}, {"255", 255}, {"256", 256}, {"1000000", 1000000}, {"-1", 4294967295LL}};
  for (const auto& [code, want] : cases) {
    EXPECT_EQ(run(tmp.path(), "cmd", {"/c", "exit", code}).code, want) << code;
  }
}

TEST(TermStartWindows, FolderEnvironmentAndArguments) {
  TempDir tmp;
  // A folder with blanks and letters beyond ASCII; the arguments arrive one by one.
  std::string dir = tmp.mkdir("Gäme dir ü");
  tmp.write("Gäme dir ü/check.cmd",
            "@echo off\r\n"
            "if not \"%BRASKEN_TERM_TEST%\"==\"from the launcher\" exit /b 5\r\n"
            "if not \"%~1\"==\"one arg\" exit /b 6\r\n"
            "if not \"%~2\"==\"\" exit /b 7\r\n"
            "echo here>made-here.txt\r\n"
            "exit /b 0\r\n");
  os::setEnv("BRASKEN_TERM_TEST", "from the launcher");
  EXPECT_EQ(run(dir, "cmd", {"/c", "check.cmd", "one arg", ""}).code, 0);
  EXPECT_TRUE(os::fileExists(os::join({dir, "made-here.txt"})));
}

TEST(TermStartWindows, OutputAndTheConsoleSize) {
  if (underWine()) GTEST_SKIP() << "Wine 8's pseudo console delivers none of the program's output";
  TempDir tmp;
  Ran r = run(tmp.path(), "cmd", {"/c", "echo first& echo [1/2] second& mode con"});
  // The console's own sequences (cursor moves, titles) go; the build's cleaner sits a floor
  // above the runner and is tested on its own.
  std::string text = std::regex_replace(
      r.out, std::regex("\x1b\\[[0-9;?]*[ -/]*[@-~]|\x1b\\][^\x07\x1b]*(\x07|\x1b\\\\)|\r"), "");
  EXPECT_NE(text.find("first\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[1/2] second\n"), std::string::npos) << text;
  EXPECT_NE(text.find("250"), std::string::npos) << text;
  EXPECT_NE(text.find("50"), std::string::npos) << text;
  EXPECT_EQ(r.code, 0);
}

TEST(TermStartWindows, TypedInputReachesSetP) {
  // A batch file's question, answered through the pseudo console's input as the launcher
  // types it: the answer is checked by a file, which does not need the console's output.
  TempDir tmp;
  tmp.write("ask.cmd",
            "@echo off\r\n"
            "set /p answer=Overwrite the old build? [y/N] \r\n"
            "if \"%answer%\"==\"y\" echo yes>answered.txt\r\n");
  auto p = term::Start(tmp.path(), "cmd", {"/c", "ask.cmd"});
  ASSERT_TRUE(p) << p.error().msg;
  EXPECT_EQ((*p)->Reading(), std::nullopt) << "the system tells nothing of it";
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      auto n = (*p)->Read(buf, sizeof buf);
      if (!n || *n == 0) break;
    }
  });
  Sleep(1000);
  auto put = (*p)->Write("y\r", 2);
  bool answered = false;
  for (int i = 0; put && i < 100 && !answered; i++) {
    Sleep(100);
    answered = os::fileExists(os::join({tmp.path(), "answered.txt"}));
  }
  if (!answered) term::Kill((*p)->Pid);
  reader.join();
  (void)(*p)->Wait();
  if (!answered && underWine())
    GTEST_SKIP() << "Wine's pseudo console passes none of the typed input to its program ("
                 << (put ? "written, never read" : put.error().msg) << ")";
  ASSERT_TRUE(put) << put.error().msg;
  EXPECT_TRUE(answered);
}

// Folder names that cmd would read as its own syntax.
const std::vector<std::string> cmdNames = {"R&D",
                                           "100%",
                                           "%PATH%",
                                           "a^b",
                                           "(x)",
                                           "!bang!",
                                           "'q'",
                                           "Jos\xc3\xa9",
                                           "\xe6\xb8\xb8\xe6\x88\x8f",
                                           "D:\\Games\\R&D_%USERNAME%",
                                           "with blank & more",
                                           "50% of %PATH% ^& (x)",
                                           "trailing\\",
                                           ""};

TEST(TermStartWindows, ArgumentsReachAProgramThroughCmdAsTheyAre) {
  // Through cmd /c to a program that writes back what it received.
  TempDir tmp;
  std::string out = os::join({tmp.path(), "got.txt"});
  for (const auto& name : cmdNames) {
    SCOPED_TRACE(name);
    os::removeFile(out);
    Ran r = run(tmp.path(), "cmd", {"/c", selfPath(), "--term-helper=echo", out, name, "x"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(slurp(out), name + "\nx\n");
  }
}

TEST(TermStartWindows, ArgumentsReachABatchFileAsTheyAre) {
  // A batch file as the program: its %1 hands the name on to the same program.
  TempDir tmp;
  tmp.write("pass.bat", "@\"" + selfPath() + "\" --term-helper=echo %1 %2 x\r\n");
  std::string out = os::join({tmp.path(), "got.txt"});
  std::vector<std::string> notHere;
  for (const auto& name : cmdNames) {
    SCOPED_TRACE(name);
    if (underWine() && name.find('%') != std::string::npos) {
      notHere.push_back(name);
      continue;
    }
    os::removeFile(out);
    Ran r = run(tmp.path(), os::join({tmp.path(), "pass.bat"}), {out, name});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(slurp(out), name + "\nx\n");
  }
  if (!notHere.empty())
    GTEST_SKIP() << "Wine's cmd expands %NAME% once more in what %1 stands for, which Windows' "
                    "cmd does not; the names without % passed, these were not tried: "
                 << text::joinText(notHere, ", ");
}

TEST(TermStartWindows, StartFailures) {
  TempDir tmp;
  auto p = term::Start(tmp.path(), "no-such-program-here", {});
  EXPECT_FALSE(p);
  auto q = term::Start(os::join({tmp.path(), "missing folder"}), "cmd", {"/c", "exit", "0"});
  EXPECT_FALSE(q);
}

TEST(TermKillWindows, EndsTheWholeTree) {
  TempDir tmp;
  std::string self = selfPath();
  // A cmd that starts a leaf in the background and a further cmd with another leaf.
  tmp.write("tree.cmd", "@start \"\" /b \"" + self + "\" --term-helper=leaf \"" + tmp.path() +
                            "\"\r\n@cmd /c \"\"" + self + "\" --term-helper=leaf \"" + tmp.path() +
                            "\"\"\r\n");
  auto p = term::Start(tmp.path(), "cmd", {"/c", "tree.cmd"});
  ASSERT_TRUE(p) << p.error().msg;
  std::vector<DWORD> leaves;
  for (int i = 0; i < 300 && leaves.size() < 2; i++) {
    std::this_thread::sleep_for(50ms);
    leaves.clear();
    for (const auto& e : os::listDir(tmp.path()))
      if (e.name.starts_with("pid-"))
        leaves.push_back(static_cast<DWORD>(std::stoul(e.name.substr(4))));
  }
  ASSERT_EQ(leaves.size(), 2u) << "the leaves did not start";
  auto pid = static_cast<DWORD>((*p)->Pid);
  std::thread drain([&] {
    char buf[4096];
    while (true) {
      auto n = (*p)->Read(buf, sizeof buf);
      if (!n || *n == 0) break;
    }
  });
  term::Kill((*p)->Pid);
  EXPECT_TRUE(gone(pid));
  for (DWORD leaf : leaves) EXPECT_TRUE(gone(leaf)) << "leaf " << leaf << " still runs";
  drain.join();
  EXPECT_NE((*p)->Wait(), 0);
}

}  // namespace

}  // namespace brasken
