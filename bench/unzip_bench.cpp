// Unpacking speed: our unzip, from the archive's file and as it arrives, against Info-ZIP's
// `unzip -q` on the same archive of about 20,000 files and 300 MB, side by side in one run. The
// archive is generated from a fixed seed on the first run and kept in the temporary folder for
// later runs.
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archives.h"
#include "platform/os.h"
#include "sources/unzip.h"
#include "sources/unzip_stream.h"

using namespace brasken;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 20000;
constexpr uint64_t kTotal = 300ull << 20;

double infoZip(const std::string& zip, const std::string& out) {
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    execlp("unzip", "unzip", "-q", zip.c_str(), "-d", out.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "unzip -q failed (status %d)\n", status);
    std::exit(1);
  }
  return s;
}

double ours(const std::string& zip, const std::string& out) {
  auto t0 = Clock::now();
  auto st = sources::unzip(zip, out);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!st) {
    std::fprintf(stderr, "unzip: %s\n", st.error().msg.c_str());
    std::exit(1);
  }
  return s;
}

// The archive read as it would arrive, a megabyte at a time, then moved into out.
double streamed(const std::string& zip, const std::string& out) {
  auto t0 = Clock::now();
  Status st;
  {
    sources::StreamUnzip un(out);
    st = os::readChunks(zip, [&](std::string_view part) { return un.take(part); });
    if (st) st = un.finish();
    if (st) st = un.place(zip);
  }
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!st) {
    std::fprintf(stderr, "unpacking as it arrives: %s\n", st.error().msg.c_str());
    std::exit(1);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  fs::path work = fs::path(os::tempDir()) / "brasken-unzip-bench";
  fs::create_directories(work);
  // The name changes whenever the recipe does, so a stale archive is never reused.
  std::string zip = (work / "bench-v2.zip").string();
  if (!fs::exists(zip)) bench::makeArchive(zip, "game-1a2b3c", kFiles, kTotal, 20240611);
  // Read once so that both contestants find the archive in the page cache.
  (void)os::readFile(zip);

  std::vector<double> a, b, c;
  for (int r = 0; r < rounds; r++) {
    for (const char* d : {"ours", "infozip", "streamed"}) fs::remove_all(work / d);
    // Change who goes first so that none always meets a busier disk.
    for (int k = 0; k < 3; k++) {
      switch ((k + r) % 3) {
        case 0: a.push_back(ours(zip, (work / "ours").string())); break;
        case 1: b.push_back(infoZip(zip, (work / "infozip").string())); break;
        default: c.push_back(streamed(zip, (work / "streamed").string()));
      }
    }
    std::printf("round %d: ours %.2f s, as it arrives %.2f s, unzip -q %.2f s\n", r + 1, a.back(),
                c.back(), b.back());
  }
  for (const char* d : {"ours", "infozip", "streamed"}) fs::remove_all(work / d);
  for (auto* v : {&a, &b, &c}) std::sort(v->begin(), v->end());
  double ma = a[a.size() / 2], mb = b[b.size() / 2], mc = c[c.size() / 2];
  std::printf(
      "median of %d: ours %.2f s, as it arrives %.2f s, unzip -q %.2f s (ours takes %.0f%% and "
      "%.0f%% of its time)\n",
      rounds, ma, mc, mb, 100 * ma / mb, 100 * mc / mb);
  return 0;
}
