// The wait for the sources, as the user waits: a build of three sources (300 MB of 20,000
// files, and two of 50 MB) from the local code host, which makes archives on the fly and sends
// each over its connection at a steady 10 MB/s, without a length and without ranges. Measured:
// from the build's start to the setup's first instruction, and from the last byte the host
// sent to that instruction; then a rebuild of the same commits, which unpacks the kept
// archives. The same source builds against another tree's libraries, so that two builds
// compare in one run.
//
//   wait_bench [ROUNDS] [PORT]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archives.h"
#include "builds/session.h"
#include "codehost.h"
#include "platform/os.h"

using namespace brasken;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kRate = 10e6;  // bytes a second on each connection

struct Source {
  std::string repo, commit, dir, file;
  int files;
  uint64_t total;
  uint64_t seed;
};

const Source kSources[] = {
    {"quenby/marrowvale", "9c4e1f2a7b3d5e6f8a0b1c2d3e4f5a6b7c8d9e0f", "marrowvale", "big-v1.zip",
     20000, 300ull << 20, 20240611},
    {"quenby/brasken-tools", "1111111111111111111111111111111111111111", "brasken-tools",
     "tools-v1.zip", 3000, 50ull << 20, 7},
    {"quenby/brasken-assets", "2222222222222222222222222222222222222222", "brasken-assets",
     "assets-v1.zip", 3000, 50ull << 20, 8},
};

// The time the host sent an archive's last byte, the latest of all.
std::mutex sentMu;
Clock::time_point lastSent;

// An archive as a host that makes it on the fly sends it: no length, no ranges, the connection
// closed at its end, at a steady rate.
codehost::Handler paced(std::shared_ptr<const std::string> data) {
  return [data](const codehost::Request&, codehost::Conn& c) {
    if (!c.write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nConnection: close\r\n\r\n"))
      return;
    auto t0 = Clock::now();
    constexpr size_t chunk = 64 << 10;
    for (size_t at = 0; at < data->size(); at += chunk) {
      auto due = t0 + std::chrono::duration_cast<Clock::duration>(
                          std::chrono::duration<double>(static_cast<double>(at) / kRate));
      std::this_thread::sleep_until(due);
      if (!c.write(std::string_view(*data).substr(at, chunk))) return;
    }
    std::lock_guard l(sentMu);
    lastSent = std::max(lastSent, Clock::now());
  };
}

struct Timing {
  double whole = 0, afterLast = 0;
  bool ok = false;
};

// One build: from its start to the setup's first instruction, which makes a file.
Timing build(const std::string& work, const std::string& base) {
  BuildPlan p;
  p.m.Repo = kSources[0].repo;
  for (size_t k = 1; k < std::size(kSources); k++)
    p.m.Sources.push_back({kSources[k].repo, kSources[k].commit, kSources[k].dir});
  std::string mark = work + "/started";
  p.m.Setup = {{"default", {"sh", "-c", "echo > " + mark}}};
  p.st.Root = work + "/root";
  p.st.Game = work;
  p.commit = kSources[0].commit;
  p.repoDir = p.st.Root + "/" + kSources[0].dir;
  p.webBase = base;
  os::removeFile(mark);
  {
    std::lock_guard l(sentMu);
    lastSent = {};
  }
  BuildSession session;
  std::atomic<bool> ended{false};
  std::atomic<bool> succeeded{false};
  auto t0 = Clock::now();
  session.start(p, nullptr, [&](int64_t, Outcome o) {
    succeeded = o.kind == Outcome::succeeded;
    ended = true;
  });
  Timing t;
  while (!os::fileExists(mark) && !ended)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  auto started = Clock::now();
  while (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!succeeded) {
    std::fprintf(stderr, "the build failed: %s\n", session.progress().reason.c_str());
    for (const auto& line : session.lines()) std::fprintf(stderr, "  %s\n", line.c_str());
    return t;
  }
  t.ok = true;
  t.whole = std::chrono::duration<double>(started - t0).count();
  std::lock_guard l(sentMu);
  t.afterLast = lastSent == Clock::time_point{}
                    ? 0
                    : std::chrono::duration<double>(started - lastSent).count();
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  int port = argc > 2 ? std::atoi(argv[2]) : 47631;
  fs::path cacheOfArchives = fs::path(os::tempDir()) / "brasken-wait-bench";
  fs::create_directories(cacheOfArchives);
  fs::path work = cacheOfArchives / ("run-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  // The launcher's own cache (kept archives, partial downloads) is the run's.
  setenv("XDG_CACHE_HOME", (work / "cache").c_str(), 1);

  codehost::Server host(port);
  uint64_t bytes = 0;
  for (const Source& s : kSources) {
    std::string zip = (cacheOfArchives / s.file).string();
    if (!fs::exists(zip)) bench::makeArchive(zip, s.dir + "-" + s.commit, s.files, s.total, s.seed);
    auto data = std::make_shared<const std::string>(os::readFile(zip).value_or(""));
    bytes += data->size();
    host.route("/" + s.repo + "/archive/" + s.commit + ".zip", paced(data));
  }
  std::printf("three archives, %.0f MB in all, each sent at %.0f MB/s\n", bytes / 1e6, kRate / 1e6);

  std::vector<double> whole, afterLast, rebuild;
  for (int r = 0; r < rounds; r++) {
    fs::remove_all(work / "root");
    fs::remove_all(work / "cache");
    Timing t = build(work.string(), host.base());
    if (!t.ok) return 1;
    // Again, the same commits: the kept archives unpack over the folders the first build filled.
    Timing again = build(work.string(), host.base());
    if (!again.ok) return 1;
    whole.push_back(t.whole);
    afterLast.push_back(t.afterLast);
    rebuild.push_back(again.whole);
    std::printf(
        "round %d: to the setup %.2f s, after the last byte %.3f s; rebuild from the kept "
        "archives %.2f s\n",
        r + 1, t.whole, t.afterLast, again.whole);
  }
  std::printf("median of %d: to the setup %.2f s, after the last byte %.3f s, rebuild %.2f s\n",
              rounds, median(whole), median(afterLast), median(rebuild));
  fs::remove_all(work);
  return 0;
}
