// Fetching a source archive: kept ones unpacked again, others downloaded from the code host,
// unpacked into the build folder, and kept when they are of a pinned commit.
#include "sources/fetch.h"

#include <chrono>
#include <optional>

#include "app/settings.h"
#include "base/text.h"
#include "platform/os.h"
#include "sources/archive_cache.h"
#include "sources/http.h"
#include "sources/unzip.h"

namespace {

constexpr const char* tempPrefix = "brasken-";

// The temporary archive of one fetch: closed, then removed, on every path.
struct TempArchive {
  OutFile f;
  std::string path;
  ~TempArchive() {
    if (path.empty()) return;
    (void)f.close();
    removeFile(path);
  }
  Status create(const std::string& dir) {
    auto r = createTemp(dir, tempPrefix, ".zip");
    if (!r) return fail(r.error());
    f = std::move(*r);
    path = f.path();
    return {};
  }
};

}  // namespace

Result<Fetched> fetchFrom(const std::string& base, const std::string& repo, const std::string& ref,
                          const std::string& dest, const std::atomic<bool>* cancel,
                          const std::function<void(uint64_t)>& progress) {
  if (isDir(join({dest, ".git"}))) return Fetched{};
  std::string kept = keptPath(repo, ref);
  if (!kept.empty() && fileExists(kept)) {
    Status st = unzip(kept, dest, cancel);
    if (st) {
      // Used again, it counts as new: going back to this commit now and then does not lose it
      // to the next two downloads.
      (void)touchFile(kept);
      return Fetched{true};
    }
    if (st.error().kind != Error::damaged) return fail(st.error());
    // Damaged where it is kept: it goes, and the archive is downloaded afresh.
    removeFile(kept);
  }
  // An archive that will be kept is written beside its final place and renamed there once
  // it is whole and has unpacked, so no half-written archive is ever taken for a kept one.
  std::string partDir = tempDir();
  if (!kept.empty() && mkdirAll(dirOf(kept), 0755)) partDir = dirOf(kept);
  TempArchive tmp;
  std::optional<Error> createErr;
  uint64_t got = 0, shown = 0;
  auto last = std::chrono::steady_clock::now();
  auto sink = [&](std::string_view data) -> Status {
    if (!tmp.f.valid()) {
      if (auto st = tmp.create(partDir); !st) {
        createErr = st.error();
        return st;
      }
    }
    if (auto st = tmp.f.write(data); !st) return st;
    got += data.size();
    auto now = std::chrono::steady_clock::now();
    if (progress && now - last >= std::chrono::milliseconds(250)) {
      last = now;
      shown = got;
      progress(got);
    }
    return {};
  };
  auto a = exchange(base + "/" + repo + "/archive/" + ref + ".zip", 0, cancel, sink);
  if (!a) return fail(a.error());
  if (createErr) return fail(*createErr);
  if (a->status != 200)
    return fail(strf("downloading %s: %s", repo.c_str(), a->statusText.c_str()));
  if (a->bodyErr) return fail(wrap("downloading " + repo, *a->bodyErr));
  if (progress && got != shown) progress(got);
  // An empty body still makes an archive file, which the reader then refuses.
  if (!tmp.f.valid())
    if (auto st = tmp.create(partDir); !st) return fail(st.error());
  if (auto st = unzip(tmp.path, dest, cancel); !st) return fail(st.error());
  if (!kept.empty() && partDir == dirOf(kept) && tmp.f.close() && replaceFile(tmp.path, kept)) {
    tmp.path.clear();
    prune(dirOf(kept), kept);
  }
  return Fetched{};
}

Result<Fetched> fetch(const std::string& repo, const std::string& ref, const std::string& dest,
                      const std::atomic<bool>* cancel,
                      const std::function<void(uint64_t)>& progress) {
  return fetchFrom(webBase, repo, ref, dest, cancel, progress);
}
