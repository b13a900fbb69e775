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

#include "platform/os.h"
#include "sources/unzip.h"

using namespace brasken;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 20000;
constexpr uint64_t kTotal = 300ull << 20;

struct Made {
  std::string name;
  std::string data;
  unsigned perm;
};

// Source-like text: words from a small vocabulary, lines of varying length.
std::string textFile(std::mt19937_64& rng, size_t size) {
  static const char* words[] = {"int",    "return", "static", "void",   "const",   "struct",
                                "if",     "else",   "for",    "while",  "char",    "size_t",
                                "buffer", "count",  "player", "sprite", "level",   "render",
                                "update", "=",      "{",      "}",      "(",       ")",
                                ";",      "0",      "1",      "NULL",   "// TODO", "#include"};
  std::string s;
  s.reserve(size + 64);
  while (s.size() < size) {
    int n = 1 + static_cast<int>(rng() % 12);
    s.append(static_cast<size_t>(rng() % 4) * 2, ' ');
    for (int i = 0; i < n; i++) {
      s += words[rng() % std::size(words)];
      s += ' ';
    }
    s += '\n';
  }
  s.resize(size);
  return s;
}

// Data that does not compress, as in images and sounds.
std::string binaryFile(std::mt19937_64& rng, size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, std::min<size_t>(8, size - i));
  }
  return s;
}

// Writes the archive: 20,000 files in nested folders under a top folder, mostly small text
// files, a share of small binaries and a few large assets, about 300 MB in all.
void makeArchive(const std::string& path) {
  std::mt19937_64 rng(20240611);
  std::vector<Made> files;
  uint64_t total = 0;
  for (int i = 0; i < kFiles; i++) {
    std::string dir = "game-1a2b3c/src/mod" + std::to_string(i / 400) + "/part" +
                      std::to_string(i / 40 % 10) + "/";
    Made m;
    m.perm = i % 50 == 0 ? 0755 : 0644;
    if (i % 500 == 0) {  // large assets
      m.name = dir + "asset" + std::to_string(i) + ".pak";
      m.data = binaryFile(rng, 2u << 20);
    } else if (i % 5 == 0) {
      m.name = dir + "tex" + std::to_string(i) + ".bin";
      m.data = binaryFile(rng, 4096 + rng() % 16384);
    } else {
      m.name = dir + "file" + std::to_string(i) + ".c";
      m.data = textFile(rng, 1024 + rng() % 18432);
    }
    total += m.data.size();
    files.push_back(std::move(m));
  }
  // Pad the large assets so the whole comes to the target size.
  for (size_t i = 0; total < kTotal; i = (i + 500) % files.size()) {
    size_t add = std::min<uint64_t>(kTotal - total, 1u << 20);
    files[i].data += binaryFile(rng, add);
    total += add;
  }
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) {
    std::fprintf(stderr, "cannot create %s (zip error %d)\n", path.c_str(), code);
    std::exit(1);
  }
  zip_dir_add(z, "game-1a2b3c", ZIP_FL_ENC_UTF_8);
  for (const auto& f : files) {
    zip_source_t* src = zip_source_buffer(z, f.data.data(), f.data.size(), 0);
    zip_int64_t i = zip_file_add(z, f.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                     (0100000u | f.perm) << 16);
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), 1700000000, 0);
  }
  if (zip_close(z) != 0) {
    std::fprintf(stderr, "writing %s: %s\n", path.c_str(), zip_strerror(z));
    std::exit(1);
  }
  std::printf("archive: %d files, %.1f MB of data, %.1f MB compressed\n", kFiles, total / 1048576.0,
              fs::file_size(path) / 1048576.0);
}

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
  if (!fs::exists(zip)) makeArchive(zip);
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
