// How fast the setup's output is taken in (held back where a read cuts a sequence, cleaned and
// cut into lines in one pass, with the build log written) against how fast a pseudo terminal
// delivers the same recorded log, in one run.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "base/text.h"
#include "builds/output.h"
#include "platform/os.h"
#include "platform/term.h"

using namespace brasken;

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
      s +=
          "/usr/bin/c++ -DNDEBUG -I/src/include -O2 -g -std=c++20 -o CMakeFiles/game.dir/src/unit" +
          std::to_string(rng() % 5000) + ".cpp.o -c /src/src/unit" + std::to_string(rng() % 5000) +
          ".cpp\r\n";
    } else if (kind < 17) {
      s += "\x1b[32m\x1b[1mScanning dependencies of target game\x1b[0m\r\n";
    } else if (kind == 17) {
      s += text::strf("[%d/11] Building part %d of the port\r\n", step % 11 + 1, step);
      step++;
    } else if (kind == 18) {
      for (int p = 0; p <= 100; p += 10) s += text::strf("\rDownloading toolchain %3d%% \x1b[K", p);
      s += "\r\n";
    } else {
      s += "\x1b]0;setup: building\x07\x1b[12;1H\x1b[5Cinstalled \xc3\xa9l\xc3\xa9ments "
           "\x1b[?25l\x1b[?25h\r\n";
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One pass of the recording through the pseudo terminal: cat it and read it all, in the
// build's chunk size. MB/s, or nothing when cat cannot start.
std::optional<double> terminalRate(const std::string& dir, const std::string& logFile) {
  auto proc = term::Start(dir, "cat", {logFile});
  if (!proc) {
    std::fprintf(stderr, "cannot start cat: %s\n", proc.error().msg.c_str());
    return std::nullopt;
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
  return mbps(total, d);
}

struct Taken {
  double rate = 0;       // MB per second
  double threadCpu = 0;  // MB per second of the reading thread's CPU time
  double allCpu = 0;     // MB per second of the process's CPU time, the log's writer included
  double first = 0;      // MB per second over the build's first pass, which the log may trail
};

// The launcher's side: the same bytes in the same chunks, read into the same small buffer as
// the build reads the terminal into (the copy is timed too), through the build's own read step.
// One build takes the recording twice and the second time is timed: a build in full flow, past
// what its first megabytes cost once (memory touched for the first time, which costs this
// machine's virtual processors 10 to 15 us a page, and more so right after a fork).
Taken launcherRate(const std::string& dir, const std::string& log, bool withLog, int round) {
  Feed build;
  // A new file for each build, as each build writes one.
  std::string logPath = text::strf("%s/build%d.log", dir.c_str(), round);
  if (withLog) build.log.open(*os::openTrunc(logPath, 0666));
  char buf[4096];
  auto feed = [&] {
    for (size_t i = 0; i < log.size(); i += sizeof buf) {
      size_t n = std::min(sizeof buf, log.size() - i);
      std::memcpy(buf, log.data() + i, n);
      build.take(std::string_view(buf, n));
    }
  };
  auto f0 = clk::now();
  feed();
  double first = mbps(log.size(), clk::now() - f0);
  auto t0 = clk::now();
  auto c0 = cpu();
  auto p0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
  feed();
  // Until the whole log has been handed to the system.
  (void)build.log.close();
  auto d = clk::now() - t0;
  Taken t{mbps(log.size(), d), mbps(log.size(), cpu() - c0),
          mbps(log.size(), cpu(CLOCK_PROCESS_CPUTIME_ID) - p0), first};
  // Each build's log goes before the next: the builds of a run come seconds apart, and the
  // logs of all of them, a gigabyte not yet on the disk, would have the system hold the writer
  // back as no single build's log does.
  std::filesystem::remove(logPath);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // "ours": only the launcher's side, for a profiler.
  bool oursOnly = argc > 1 && std::string(argv[1]) == "ours";
  std::string dir = (std::filesystem::temp_directory_path() / "brasken-output-bench").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string log = recordedLog(64 << 20);
  std::string logFile = dir + "/recorded.log";
  std::ofstream(logFile, std::ios::binary) << log;

  if (oursOnly) {
    for (int round = 0; round < 15; round++) launcherRate(dir, log, round % 2 == 0, round);
    std::filesystem::remove_all(dir);
    return 0;
  }

  // This machine's speed drifts from one second to the next (a shared host): each round times
  // the terminal and then the launcher, and each round's ratio compares the two.
  constexpr int rounds = 7;
  std::vector<double> ptys, withLogs, noLogs, ratios, noLogRatios, firsts;
  Taken best;
  for (int round = 0; round < rounds; round++) {
    auto pty = terminalRate(dir, logFile);
    if (!pty) return 1;
    Taken t = launcherRate(dir, log, true, round);
    double noLog = launcherRate(dir, log, false, round).rate;
    ptys.push_back(*pty);
    withLogs.push_back(t.rate);
    noLogs.push_back(noLog);
    ratios.push_back(t.rate / *pty);
    if (getenv("ROUNDS"))
      std::printf(
          "round %d: terminal %.1f, with the log %.1f (reading thread %.1f), without %.1f\n", round,
          *pty, t.rate, t.threadCpu, noLog);
    noLogRatios.push_back(noLog / *pty);
    firsts.push_back(t.first);
    if (t.rate > best.rate) best = t;
  }

  // Where the time goes, step by step (CPU time of this thread).
  std::vector<std::string> pieces;
  for (size_t i = 0; i < log.size(); i += 4096)
    pieces.emplace_back(std::string_view(log).substr(i, 4096));
  std::string carry, buf;
  std::vector<std::string> whole;
  for (const auto& p : pieces) whole.push_back(builds::takeWhole(carry, p));
  auto t0 = cpu();
  size_t kept = 0;
  for (const auto& p : pieces) kept += builds::takeWhole(carry, p, buf).size();
  auto t1 = cpu();
  Output a;
  for (const auto& w : whole) a.out(w);
  auto t2 = cpu();
  std::printf(
      "steps (CPU): holding back cut sequences %.0f MB/s, cleaning and cutting lines without a log "
      "%.0f MB/s (%zu)\n",
      mbps(log.size(), t1 - t0), mbps(log.size(), t2 - t1), kept);

  auto range = [](const std::vector<double>& v) {
    return text::strf("median %.1f, %.1f-%.1f", median(v), *std::min_element(v.begin(), v.end()),
                      *std::max_element(v.begin(), v.end()));
  };
  std::printf(
      "recorded log: %.1f MB; %d rounds of the terminal, then a build with the log and one "
      "without\n",
      static_cast<double>(log.size()) / 1e6, rounds);
  std::printf("pseudo terminal delivers: MB/s %s\n", range(ptys).c_str());
  std::printf("the launcher takes in, with the log written: MB/s %s\n", range(withLogs).c_str());
  std::printf("  against the terminal in the same round: x %s\n", range(ratios).c_str());
  std::printf(
      "  per second of CPU time in the fastest round: %.1f MB on the reading thread, %.1f MB in "
      "all (the log's writer too)\n",
      best.threadCpu, best.allCpu);
  std::printf(
      "  the build's first pass, which pays for memory touched once and which the log may trail: "
      "MB/s %s\n",
      range(firsts).c_str());
  std::printf("the same without the build log: MB/s %s; against the terminal: x %s\n",
              range(noLogs).c_str(), range(noLogRatios).c_str());
  std::filesystem::remove_all(dir);
  std::printf("target, ten times the terminal's rate (the median round): %s\n",
              median(ratios) >= 10 ? "met" : "not met");
  return 0;
}
