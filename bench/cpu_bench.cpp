// The launcher left open must not heat the machine: its CPU share of one core over ten
// seconds, on the start screen and on the progress screen during a build (with its output
// panel closed, then open), in a real window. Other builds of the two launchers may be named
// on the command line (offline, then end-to-end), to compare with them in one run. The memory
// that the launcher holds during the build, whose output is in many scripts, comes last.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "app/settings.h"
#include "codehost.h"
#include "testutil.h"

using namespace brasken;

namespace {

// utime + stime of a process, in seconds.
double cpuSeconds(int pid) {
  std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t k = stat.rfind(')');
  if (k == std::string::npos) return 0;
  std::vector<std::string> f;
  size_t i = k + 2;
  while (i < stat.size()) {
    size_t j = stat.find(' ', i);
    if (j == std::string::npos) j = stat.size();
    f.push_back(stat.substr(i, j - i));
    i = j + 1;
  }
  // Fields after the name: state is [0], utime [11], stime [12].
  if (f.size() < 13) return 0;
  return (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's peak and current resident memory in MB, from the kernel's own count.
std::pair<double, double> residentMB(int pid) {
  std::string status = slurp("/proc/" + std::to_string(pid) + "/status");
  auto field = [&](const char* name) {
    size_t at = status.find(name);
    return at == std::string::npos ? 0.0
                                   : std::atof(status.c_str() + at + std::strlen(name)) / 1024;
  };
  return {field("VmHWM:"), field("VmRSS:")};
}

double share(int pid, int seconds) {
  double c0 = cpuSeconds(pid);
  auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double c1 = cpuSeconds(pid);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return 100 * (c1 - c0) / wall;
}

}  // namespace

int main(int argc, char** argv) {
  std::string offline = argc > 2 ? argv[1] : OFFLINE_LAUNCHER;
  std::string e2e = argc > 2 ? argv[2] : E2E_LAUNCHER;
  TempDir tmp;
  Xvfb x;
  if (!x.ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  std::map<std::string, std::string> env = ownFolders(tmp.path());
  env.emplace("DISPLAY", x.display());
  double start, work, details;
  std::pair<double, double> memory;
  {
    Child launcher({offline}, env);
    X11Window w(x.display(), "brasken");
    std::this_thread::sleep_for(std::chrono::seconds(2));  // past start-up
    start = share(launcher.pid(), 10);
    launcher.signal(SIGTERM);
    launcher.wait(10);
  }
  {
    // A setup that prints a progress line and a few lines of output ten times a second.
    codehost::Server host(TEST_PORT);
    host.prefix("/", codehost::tree(tmp.path() + "/host"));
    tmp.write("host/quenby/marrowvale/" + commit + "/setup.sh",
              "i=0; while [ $i -lt 400 ]; do i=$((i+1)); echo \"[$((i/40+1))/11] Step $i\";"
              " echo \"  compiling unit $i.cpp\";"
              " echo \"  ユニット $i をコンパイル中 — 编译 — संकलन — คอมไพล์ — ترجمة 👍\";"
              " sleep 0.1; done\n");
    tmp.write("host/quenby/brasken-tools/main/tools.txt", "tools");
    tmp.write("game/game.dat");
    tmp.write("config/brasken-launcher/marrowvale.json",
              R"({"root": ")" + tmp.path() + R"(/root", "game": ")" + tmp.path() + R"(/game"})");
    Child launcher({e2e, "-build"}, env);
    X11Window w(x.display(), "brasken");
    std::this_thread::sleep_for(std::chrono::seconds(3));
    work = share(launcher.pid(), 10);
    w.click(116, 538);  // "Show details"
    std::this_thread::sleep_for(std::chrono::seconds(1));
    details = share(launcher.pid(), 10);
    memory = residentMB(launcher.pid());
    launcher.signal(SIGTERM);
    launcher.wait(10);
  }
  std::printf(
      "CPU share of one core over 10 s: start screen %.1f%%, progress screen during a build "
      "%.1f%%,\n"
      "  the same with its output panel open %.1f%%\n"
      "Memory of the launcher during the build (output in many scripts): peak %.1f MB, at the "
      "end %.1f MB\n",
      start, work, details, memory.first, memory.second);
  return 0;
}
