// How fast the setup's output is taken in (held back where a read cuts a sequence, cleaned and
// cut into lines in one pass, with the build log written) against how fast a pseudo terminal
// delivers the same recorded log, in one run.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "app.h"
#include "build.h"
#include "os.h"
#include "term/term.h"
#include "text.h"

namespace {

using clk = std::chrono::steady_clock;

// A build log as a terminal shows it: compiler lines, coloured notes, progress lines,
// redrawn progress bars, cursor moves and window titles.
std::string recordedLog(size_t bytes) {
  std::mt19937 rng(7);
  std::string s;
  int step = 0;
  while (s.size() < bytes) {
    int kind = static_cast<int>(rng() % 20);
    if (kind < 14) {
      s += "/usr/bin/c++ -DNDEBUG -I/src/include -O2 -g -std=c++20 -o CMakeFiles/game.dir/src/unit" +
           std::to_string(rng() % 5000) + ".cpp.o -c /src/src/unit" + std::to_string(rng() % 5000) + ".cpp\r\n";
    } else if (kind < 17) {
      s += "\x1b[32m\x1b[1mScanning dependencies of target game\x1b[0m\r\n";
    } else if (kind == 17) {
      s += strf("[%d/11] Building part %d of the port\r\n", step % 11 + 1, step);
      step++;
    } else if (kind == 18) {
      for (int p = 0; p <= 100; p += 10) s += strf("\rDownloading toolchain %3d%% \x1b[K", p);
      s += "\r\n";
    } else {
      s += "\x1b]0;setup: building\x07\x1b[12;1H\x1b[5Cinstalled \xc3\xa9l\xc3\xa9ments \x1b[?25l\x1b[?25h\r\n";
    }
  }
  return s;
}

// The CPU time of this thread, or of the whole process (the log's writer included).
clk::duration cpu(clockid_t which = CLOCK_THREAD_CPUTIME_ID) {
  timespec ts;
  clock_gettime(which, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

double mbps(size_t bytes, clk::duration d) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // "ours": only the launcher's side, for a profiler.
  bool oursOnly = argc > 1 && std::string(argv[1]) == "ours";
  std::string dir = (std::filesystem::temp_directory_path() / "brasken-output-bench").string();
  std::filesystem::create_directories(dir);
  std::string log = recordedLog(64 << 20);
  std::string logFile = dir + "/recorded.log";
  std::ofstream(logFile, std::ios::binary) << log;

  // The pseudo terminal: cat the recording and read it all, in the build's chunk size.
  double pty = 0;
  for (int round = 0; round < (oursOnly ? 0 : 3); round++) {
    auto proc = term::Start(dir, "cat", {logFile});
    if (!proc) {
      std::fprintf(stderr, "cannot start cat: %s\n", proc.error().msg.c_str());
      return 1;
    }
    char buf[4096];
    size_t total = 0;
    auto t0 = clk::now();
    for (;;) {
      auto n = (*proc)->Read(buf, sizeof buf);
      if (!n || *n == 0) break;
      total += *n;
    }
    auto d = clk::now() - t0;
    (*proc)->Wait();
    pty = std::max(pty, mbps(total, d));
  }

  // The launcher's side: the same bytes in the same chunks, with the build log written.
  double ours = 0, oursCpu = 0, allCpu = 0, noLog = 0;
  // A profiler wants the launcher's side to outweigh making the recording.
  int rounds = oursOnly ? 30 : 6;
  for (int round = 0; round < rounds; round++) {
    bool withLog = round < rounds / 2;
    App a;
    auto j = std::make_shared<BuildJob>();
    a.job = j;
    // A new file each round, as each build writes one: a file that is cut short and written
    // again makes the system write it out at its close.
    std::filesystem::remove(dir + "/build.log");
    if (withLog) j->log.open(*openTrunc(dir + "/build.log", 0666));
    auto t0 = clk::now();
    auto c0 = cpu();
    auto p0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
    // As the build reads the setup: a chunk at a time, through the build's own read step.
    for (size_t i = 0; i < log.size(); i += 4096) a.take(*j, std::string_view(log).substr(i, 4096));
    // Until the whole log is on the disk.
    (void)j->log.close();
    auto d = clk::now() - t0;
    auto dc = cpu() - c0;
    auto dp = cpu(CLOCK_PROCESS_CPUTIME_ID) - p0;
    if (!withLog) {
      noLog = std::max(noLog, mbps(log.size(), d));
      continue;
    }
    ours = std::max(ours, mbps(log.size(), d));
    oursCpu = std::max(oursCpu, mbps(log.size(), dc));
    allCpu = std::max(allCpu, mbps(log.size(), dp));
  }

  if (!oursOnly) {
    // Where the time goes, step by step (CPU time of this thread).
    std::vector<std::string> pieces;
    for (size_t i = 0; i < log.size(); i += 4096) pieces.emplace_back(std::string_view(log).substr(i, 4096));
    std::string carry, buf;
    std::vector<std::string> whole;
    for (const auto& p : pieces) whole.push_back(takeWhole(carry, p));
    auto t0 = cpu();
    size_t kept = 0;
    for (const auto& p : pieces) kept += takeWhole(carry, p, buf).size();
    auto t1 = cpu();
    App a;
    auto j = std::make_shared<BuildJob>();
    a.job = j;
    for (const auto& w : whole) a.out(*j, w);
    auto t2 = cpu();
    std::printf("steps (CPU): holding back cut sequences %.0f MB/s, cleaning and cutting lines without a log %.0f MB/s (%zu)\n",
                mbps(log.size(), t1 - t0), mbps(log.size(), t2 - t1), kept);
  }
  std::printf("recorded log: %.1f MB\n", static_cast<double>(log.size()) / 1e6);
  std::printf("pseudo terminal delivers: %8.1f MB/s\n", pty);
  std::printf("the launcher takes in:    %8.1f MB/s  (%.1fx), with the log written\n", ours, ours / pty);
  std::printf("  per second of CPU time: %.1f MB on the reading thread, %.1f MB in all (the log's writer too)\n",
              oursCpu, allCpu);
  std::printf("  the same without the build log: %.1f MB/s (%.1fx)\n", noLog, noLog / pty);
  std::filesystem::remove_all(dir);
  std::printf("target, ten times the terminal's rate: %s\n", ours >= 10 * pty ? "met" : "not met");
  return 0;
}
