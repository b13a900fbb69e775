// A small coverage-guided fuzzer for targets in libFuzzer's form (LLVMFuzzerTestOneInput).
// Our C++ needs GCC (Debian's clang lacks std::expected), and GCC has no libFuzzer, but it
// does give a callback per basic block (-fsanitize-coverage=trace-pc): this driver keeps the
// inputs that reach new blocks and mutates them, libFuzzer's way in miniature. The sanitizers
// report the faults; the input that caused one is saved as crash-<hash> in the working folder.
//
//   fuzz_<target> [-max_total_time=SECONDS] [-runs=N] [-seed=N] [-max_len=BYTES] CORPUS...
//
// Every file of the corpus folders (or files) given is run first; then mutations of them run
// until the time or the count is used up.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// Replays the corpus against one target, then runs mutated copies of kept inputs and keeps those
// that light up a new slot of the coverage map. The callback marks hits while the target runs; run
// puts the input in running, calls the target and lets foldNew merge hits into known. main then
// adds the input to the corpus if that merge found something, so it can be a parent later. The
// crash hooks must be installed before the first run, because saveCrash takes the input from
// running and has no other way to it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Must stay a power of two: the coverage callback masks with mapSize - 1 to get an index.
constexpr size_t mapSize = 1 << 16;
uint8_t hits[mapSize];
uint8_t known[mapSize];
// The number of slots set in known. Two blocks can fold to the same slot, so this may be lower
// than the number of blocks reached.
size_t knownCount = 0;

// Never destroyed: a leak report at exit comes after the globals are gone and still names the
// input that was running.
std::vector<uint8_t>& running = *new std::vector<uint8_t>;

// Folds the blocks reached by the last run into what is known; true when one was new.
bool foldNew() {
  bool fresh = false;
  for (size_t i = 0; i < mapSize; i++) {
    if (hits[i] && !known[i]) {
      known[i] = 1;
      knownCount++;
      fresh = true;
    }
  }
  std::memset(hits, 0, sizeof hits);
  return fresh;
}

// The order of the bytes counts, and the product wraps modulo 2^64. Equal inputs get equal names,
// so a repeated failure overwrites its own file.
uint64_t fnv(const std::vector<uint8_t>& v) {
  uint64_t h = 1469598103934665603ULL;
  for (uint8_t b : v) h = (h ^ b) * 1099511628211ULL;
  return h;
}

// Called both by the sanitizers' death callback, which passes no arguments, and by onAbort. If the
// file can't be created, nothing is printed.
void saveCrash() {
  char name[64];
  std::snprintf(name, sizeof name, "crash-%016llx", static_cast<unsigned long long>(fnv(running)));
  if (FILE* f = std::fopen(name, "wb")) {
    std::fwrite(running.data(), 1, running.size(), f);
    std::fclose(f);
    std::fprintf(stderr, "the failing input is in %s\n", name);
  }
}

// Byte strings that our inputs are made of: escape sequences, JSON, patterns, zip records.
const std::vector<std::string> tokens = {"\x1b[",
                                         "\x1b]",
                                         "\x1b\\",
                                         "\x07",
                                         "\r\n",
                                         "\r",
                                         "\n",
                                         "\b",
                                         "\x1b(B",
                                         "\x1b[0C",
                                         "\x1b[5C",
                                         "\x1b[12;1H",
                                         "\x1b[>0c",
                                         "\x1b[?25l",
                                         "\x1bP",
                                         "{",
                                         "}",
                                         "[",
                                         "]",
                                         ":",
                                         ",",
                                         "\"",
                                         "\\u",
                                         "\\ud800",
                                         "\\udc00",
                                         "1e400",
                                         "null",
                                         "true",
                                         "\"game\"",
                                         "\"files\"",
                                         "\"setup\"",
                                         "\"root\"",
                                         "\"picked\"",
                                         "*",
                                         "?",
                                         "[^",
                                         "\\",
                                         "/",
                                         "..",
                                         "\xff",
                                         "\xc3\xa9",
                                         "\xe2\x80\xa8",
                                         "\xf0\x9f\x98\x80",
                                         "PK\x03\x04",
                                         "PK\x01\x02",
                                         "PK\x05\x06",
                                         "\"path\"",
                                         "top/",
                                         "C:",
                                         "NUL"};

// Stacks one to four random edits on v, each working on the result of the one before. On an empty
// v the flip, overwrite, erase and duplicate edits do nothing, while the inserts can still grow
// it. The corpus must not be empty, since case 7 indexes it without a check.
void mutate(std::vector<uint8_t>& v, const std::vector<std::vector<uint8_t>>& corpus,
            std::mt19937_64& rng, size_t maxLen) {
  // An index below n, or 0 for n = 0, where the remainder would be undefined.
  auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
  int rounds = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < rounds; r++) {
    switch (rng() % 8) {
      case 0:
        if (!v.empty()) v[pick(v.size())] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        if (!v.empty()) v[pick(v.size())] = static_cast<uint8_t>(rng());
        break;
      case 2:
        // The + 1 lets the new byte land after the last one too.
        v.insert(v.begin() + static_cast<long>(pick(v.size() + 1)), static_cast<uint8_t>(rng()));
        break;
      case 3:
        if (!v.empty()) {
          // Bounded by what is left: with 10 bytes and at = 7, n is 1 to 3, so the range ends at
          // 10 at the latest.
          size_t at = pick(v.size()), n = 1 + pick(std::min<size_t>(16, v.size() - at));
          v.erase(v.begin() + static_cast<long>(at),
                  v.begin() + static_cast<long>(std::min(v.size(), at + n)));
        }
        break;
      // Two of the eight cases, so a token is inserted twice as often as any other single edit is
      // chosen.
      case 4:
      case 5: {
        const std::string& t = tokens[pick(tokens.size())];
        v.insert(v.begin() + static_cast<long>(pick(v.size() + 1)), t.begin(), t.end());
        break;
      }
      case 6:
        if (!v.empty()) {
          size_t at = pick(v.size()), n = 1 + pick(std::min<size_t>(64, v.size() - at));
          // Copied out first, because a vector's insert may not take a range from the vector
          // itself.
          std::vector<uint8_t> piece(v.begin() + static_cast<long>(at),
                                     v.begin() + static_cast<long>(at + n));
          v.insert(v.begin() + static_cast<long>(pick(v.size() + 1)), piece.begin(), piece.end());
        }
        break;
      case 7: {
        // May be the very input v was copied from; v is a separate copy, so inserting straight
        // from it is fine.
        const auto& other = corpus[pick(corpus.size())];
        if (!other.empty()) {
          size_t at = pick(other.size()), n = 1 + pick(other.size() - at);
          v.insert(v.begin() + static_cast<long>(pick(v.size() + 1)),
                   other.begin() + static_cast<long>(at),
                   other.begin() + static_cast<long>(at + n));
        }
        break;
      }
    }
  }
  // Cut once at the end, so the edits may pass maxLen in between. Corpus files are replayed at
  // their full length.
  if (v.size() > maxLen) v.resize(maxLen);
}

// A target's own check fails with abort, which the sanitizers do not report.
void onAbort(int sig) {
  saveCrash();
  // The default action comes back before the raise; otherwise the signal would enter this handler
  // again instead of ending the process.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

bool run(const std::vector<uint8_t>& v) {
  // Copied before the call, so that a fault inside the target finds its input here.
  running = v;
  LLVMFuzzerTestOneInput(running.data(), running.size());
  return foldNew();
}

}  // namespace

extern "C" void __sanitizer_set_death_callback(void (*callback)(void));

// Reached from every instrumented block; never instrumented itself.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {
  // The return address lies in the block that made the call, and so identifies it.
  auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  // Mixes higher address bits into the low 16: 0x401234 shifted by 15 is 0x80, the xor gives
  // 0x4012b4, and the mask leaves slot 0x12b4. The mark is a flag, so how often a block ran makes
  // no difference.
  hits[(pc ^ (pc >> 15)) & (mapSize - 1)] = 1;
}

int main(int argc, char** argv) {
  double seconds = 0;
  // Negative means no limit on the count, as 0 seconds means none on the time.
  long long runs = -1;
  unsigned long long seed = std::random_device{}();
  size_t maxLen = 4096;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Returns the text after key, or null when the argument doesn't start with it. The pointer is
    // into a, so it is good only for this turn of the loop.
    auto value = [&](const char* key) -> const char* {
      size_t n = std::strlen(key);
      return a.compare(0, n, key) == 0 ? a.c_str() + n : nullptr;
    };
    if (const char* v = value("-max_total_time=")) {
      seconds = std::atof(v);
    } else if (const char* v2 = value("-runs=")) {
      runs = std::atoll(v2);
    } else if (const char* v3 = value("-seed=")) {
      seed = std::strtoull(v3, nullptr, 10);
    } else if (const char* v4 = value("-max_len=")) {
      maxLen = static_cast<size_t>(std::atoll(v4));
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  __sanitizer_set_death_callback(saveCrash);
  std::signal(SIGABRT, onAbort);

  std::vector<std::vector<uint8_t>> corpus;
  // A path that can't be opened still adds an entry, an empty input.
  auto load = [&](const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  for (const auto& p : paths) {
    if (std::filesystem::is_directory(p)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      // Directory order is unspecified, and the generator picks inputs by index, so a seed needs a
      // fixed order to repeat its choices.
      std::sort(files.begin(), files.end());
      for (const auto& f : files) load(f);
    } else {
      load(p);
    }
  }
  // Taken before the empty starter and the kept mutations are added, so the summary counts loaded
  // files only.
  size_t seeds = corpus.size();
  // The result is ignored: seeds stay even when they reach nothing new. Their blocks become known
  // here, so a mutation must go beyond them to be kept.
  for (const auto& v : corpus) run(v);
  // The loop takes a remainder by corpus.size(), which must not be zero.
  if (corpus.empty()) corpus.emplace_back();

  std::mt19937_64 rng(seed);
  // Started after the replay, so the time limit covers the mutations alone.
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  long long done = 0;
  double lastReport = 0;
  // With both limits, the first one reached ends the loop. With neither, the second half is false
  // at once and only the seeds are run.
  while ((runs < 0 || done < runs) && (seconds <= 0 ? runs >= 0 : elapsed() < seconds)) {
    // A copy, so the parent stays in the corpus unchanged.
    std::vector<uint8_t> v = corpus[rng() % corpus.size()];
    mutate(v, corpus, rng, maxLen);
    if (run(v)) corpus.push_back(std::move(v));
    done++;
    // Looked at only between runs, so a slow input delays the report.
    if (elapsed() - lastReport >= 10) {
      lastReport = elapsed();
      std::fprintf(stderr, "  %lld runs, %zu inputs kept, %zu blocks\n", done, corpus.size(),
                   knownCount);
    }
  }
  double t = elapsed();
  std::printf(
      "%s: %zu seeds replayed, %lld mutations in %.0f s (%.0f/s), %zu inputs kept, %zu blocks "
      "reached, no failure (seed %llu)\n",
      std::filesystem::path(argv[0]).filename().c_str(), seeds, done, t, t > 0 ? done / t : 0.0,
      corpus.size(), knownCount, seed);
  return 0;
}
