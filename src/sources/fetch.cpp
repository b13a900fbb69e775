// Fetching a source archive: kept ones unpacked again, others downloaded from the code host,
// unpacked into the build folder, and kept when they are of a pinned commit.
#include "sources/fetch.h"

#include "base/i18n.h"
#include "base/text.h"
#include "platform/os.h"
#include "sources/archive_cache.h"
#include "sources/download.h"
#include "sources/unzip.h"

namespace brasken {

namespace {

constexpr const char* tempPrefix = "brasken-";

// The temporary archive of one fetch: closed, then removed, on every path.
struct TempArchive {
  os::OutFile f;
  std::string path;
  ~TempArchive() { reset(); }
  // Gone: the next bytes make a new file.
  void reset() {
    if (path.empty()) return;
    // The partial archive is deleted next: how its close went does not matter.
    (void)f.close();
    os::removeFile(path);
    path.clear();
  }
  Status create(const std::string& dir) {
    auto r = os::createTemp(dir, tempPrefix, ".zip");
    if (!r) return fail(r.error());
    f = std::move(*r);
    path = f.path();
    return {};
  }
};

}  // namespace

namespace sources {

Result<Fetched> fetchFrom(const std::string& base, const std::string& repo, const std::string& ref,
                          const std::string& dest, const DownloadHooks& hooks,
                          const Patience& patience) {
  if (os::isDir(os::join({dest, ".git"}))) return Fetched{};
  std::optional<std::string> kept = keptPath(repo, ref);
  if (kept && os::fileExists(*kept)) {
    Status st = unzip(*kept, dest, hooks.cancel);
    if (st) {
      // Used again, it counts as new: going back to this commit now and then does not lose it
      // to the next two downloads.
      // A kept archive that keeps its old time is only pruned sooner.
      (void)os::touchFile(*kept);
      return Fetched{true};
    }
    if (st.error().kind != Error::damaged) return fail(st.error());
    // Damaged where it is kept: it goes, and the archive is downloaded afresh.
    os::removeFile(*kept);
  }
  // An archive that will be kept is written beside its final place and renamed there once
  // it is whole and has unpacked, so no half-written archive is ever taken for a kept one.
  std::string partDir = os::tempDir();
  if (kept && os::mkdirAll(os::dirOf(*kept), 0755)) partDir = os::dirOf(*kept);
  TempArchive tmp;
  Target target;
  target.write = [&](std::string_view data) -> Status {
    if (!tmp.f.valid())
      if (auto st = tmp.create(partDir); !st) return st;
    return tmp.f.write(data);
  };
  target.restart = [&]() -> Status {
    tmp.reset();
    return {};
  };
  std::string url = base + "/" + repo + "/archive/" + ref + ".zip";
  auto dl = download(url, "downloading " + repo, target, hooks, patience);
  if (!dl) return fail(dl.error());
  // An empty body still makes an archive file, which the reader then refuses.
  if (!tmp.f.valid())
    if (auto st = tmp.create(partDir); !st) return fail(st.error());
  Status st = unzip(tmp.path, dest, hooks.cancel);
  if (!st && st.error().kind == Error::damaged && dl->stitched) {
    // Put together from two answers, the archive may hold two versions: its own checks are the
    // final word, and it is downloaded whole once more.
    if (hooks.notice)
      hooks.notice(i18n::tr("The archive failed its checks; downloading it whole again"));
    tmp.reset();
    dl = download(url, "downloading " + repo, target, hooks, patience);
    if (!dl) return fail(dl.error());
    if (!tmp.f.valid())
      if (auto st2 = tmp.create(partDir); !st2) return fail(st2.error());
    st = unzip(tmp.path, dest, hooks.cancel);
  }
  if (!st) return fail(st.error());
  if (kept && partDir == os::dirOf(*kept) && tmp.f.close() && os::replaceFile(tmp.path, *kept)) {
    tmp.path.clear();
    prune(os::dirOf(*kept), *kept);
  }
  return Fetched{};
}

}  // namespace sources

}  // namespace brasken
