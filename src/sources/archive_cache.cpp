// The archives of pinned commits kept between builds; see archive_cache.h.
#include "sources/archive_cache.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "platform/log.h"
#include "platform/os.h"

namespace brasken {

const char* const tempPrefix = "brasken-";

namespace {

bool pinnedCommit(std::string_view ref) {
  return ref.size() == 40 && std::all_of(ref.begin(), ref.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool plainPart(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
  });
}

constexpr uint64_t keptLimit = uint64_t{2} << 30;
// A download's archive under its temporary name that has not changed for a week was left by a
// launcher that ended in the middle of it. One under way changes as it arrives, though a
// stalled connection, a computer asleep or a system that dates a file open for writing by its
// creation may hold its time back: a week is far past any of them.
constexpr auto leftAfter = std::chrono::hours(24 * 7);

}  // namespace

namespace sources {

Result<std::string> archivesDir() {
  auto c = os::cacheDir();
  if (!c) return fail(c.error());
  return os::join({*c, "brasken-launcher", "archives"});
}

std::optional<std::string> keptPath(const std::string& repo, const std::string& ref) {
  if (!pinnedCommit(ref)) return std::nullopt;
  size_t slash = repo.find('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string owner = repo.substr(0, slash), name = repo.substr(slash + 1);
  if (!plainPart(owner) || !plainPart(name)) return std::nullopt;
  auto dir = archivesDir();
  if (!dir) {
    diag::note("keeping no source archive: %s", dir.error().msg.c_str());
    return std::nullopt;
  }
  return os::join({*dir, owner + "@" + name + "@" + ref + ".zip"});
}

void prune(const std::string& dir, const std::string& justKept) {
  struct Kept {
    std::string path, repo;
    os::FileInfo info;
  };
  const int64_t leftBefore = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch() - leftAfter)
                                 .count();
  std::vector<Kept> all;
  for (const auto& e : os::listDir(dir)) {
    if (e.dir || !e.name.ends_with(".zip")) continue;
    std::string path = os::join({dir, e.name});
    size_t at = e.name.rfind('@');
    if (at == std::string::npos && e.name.starts_with(tempPrefix)) {
      if (auto info = os::fileInfo(path); info && info->changed < leftBefore) os::removeFile(path);
      continue;
    }
    if (at == std::string::npos || at == 0) continue;
    if (auto info = os::fileInfo(path)) all.push_back({path, e.name.substr(0, at), *info});
  }
  std::sort(all.begin(), all.end(), [&](const Kept& a, const Kept& b) {
    if ((a.path == justKept) != (b.path == justKept)) return a.path == justKept;
    return a.info.changed > b.info.changed;
  });
  std::map<std::string, int> perRepo;
  uint64_t total = 0;
  for (const auto& k : all) {
    int& n = perRepo[k.repo];
    if (n < 2 && total + k.info.size <= keptLimit) {
      n++;
      total += k.info.size;
    } else {
      os::removeFile(k.path);
    }
  }
}

}  // namespace sources

}  // namespace brasken
