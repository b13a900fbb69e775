// From starting the launcher to its first frame on screen, in a real window (Xvfb), at
// scale 1: the median and worst of twenty starts, and where the time goes (the launcher marks
// its steps on standard error when BRASKEN_TRACE_START is set). Another build of the launcher
// may be named on the command line, to compare with it in one run.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

using namespace brasken;

namespace {

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double at(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * q))];
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = argc > 1 ? argv[1] : OFFLINE_LAUNCHER;
  TempDir tmp;
  Xvfb x;
  if (!x.ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::map<std::string, std::string> env = ownFolders(tmp.path());
  env.emplace("DISPLAY", x.display());
  env.emplace("BRASKEN_TRACE_START", "1");
  const char* steps[] = {"main", "record", "video", "window", "first frame"};
  std::map<std::string, std::vector<double>> ms;
  int runs = 0;
  for (int i = 0; i < 21; i++) {
    int64_t t0 = nowNs();
    Child launcher({program}, env);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    launcher.signal(SIGTERM);
    launcher.wait(10);
    if (i == 0) continue;  // the first start fills the system's caches
    std::istringstream err(launcher.err());
    std::string line;
    std::map<std::string, double> got;
    while (std::getline(err, line)) {
      if (line.rfind("start-mark ", 0) != 0) continue;
      size_t sp = line.rfind(' ');
      got[line.substr(11, sp - 11)] =
          static_cast<double>(std::stoll(line.substr(sp + 1)) - t0) / 1e6;
    }
    if (!got.count("first frame")) continue;
    for (const char* s : steps) ms[s].push_back(got[s]);
    // After the first frame: the system's wishes read, the accessibility bridge started.
    for (const char* s : {"wishes", "accessibility"})
      if (got.count(s)) ms[s].push_back(got[s]);
    runs++;
  }
  if (runs == 0) {
    std::fprintf(stderr, "no start reached its first frame\n");
    return 1;
  }
  std::printf("start to first frame, scale 1, %d starts: median %.0f ms, p95 %.0f ms\n", runs,
              at(ms["first frame"], 0.5), at(ms["first frame"], 0.95));
  std::printf("  where the time goes (medians from the start): ");
  for (const char* s : steps) std::printf("%s %.0f ms; ", s, at(ms[s], 0.5));
  std::printf("\n");
  if (ms.count("accessibility"))
    std::printf(
        "  after it: the system's wishes read at %.0f ms, the accessibility bridge up at %.0f "
        "ms (medians)\n",
        at(ms["wishes"], 0.5), at(ms["accessibility"], 0.5));
}
