// Unpacking speed: our unzip against Info-ZIP's `unzip -q` on the same archive of about
// 20,000 files and 300 MB, side by side in one run. The archive is generated from a fixed
// seed on the first run and kept in the temporary folder for later runs.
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

  std::vector<double> a, b;
  for (int r = 0; r < rounds; r++) {
    fs::remove_all(work / "ours");
    fs::remove_all(work / "infozip");
    // Alternate who goes first so that neither always meets a busier disk.
    if (r % 2 == 0) {
      a.push_back(ours(zip, (work / "ours").string()));
      b.push_back(infoZip(zip, (work / "infozip").string()));
    } else {
      b.push_back(infoZip(zip, (work / "infozip").string()));
      a.push_back(ours(zip, (work / "ours").string()));
    }
    std::printf("round %d: ours %.2f s, unzip -q %.2f s\n", r + 1, a.back(), b.back());
  }
  fs::remove_all(work / "ours");
  fs::remove_all(work / "infozip");
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  double ma = a[a.size() / 2], mb = b[b.size() / 2];
  std::printf("median of %d: ours %.2f s, unzip -q %.2f s (ours takes %.0f%% of its time)\n",
              rounds, ma, mb, 100 * ma / mb);
  return 0;
}
