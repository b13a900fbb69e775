// Fetching a source archive: kept ones unpacked again, others downloaded from the code host
// (going on from what an earlier download left), unpacked into the build folder, and kept when
// they are of a pinned commit.
#include "sources/fetch.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/i18n.h"
#include "base/text.h"
#include "platform/os.h"
#include "sources/archive_cache.h"
#include "sources/download.h"
#include "sources/unzip.h"
#include "sources/unzip_stream.h"

namespace brasken {

namespace {

constexpr const char* tempPrefix = "brasken-";

// Where a download's bytes go: a partial archive that outlives a failed download in the cache
// folder, with the record of what it holds (its URL, the validator of the answer its bytes
// came in, the whole archive's size), so that the next try, build or launcher asks only for
// the rest; without a cache folder, or while another launcher downloads the same archive, a
// temporary file that goes with the download. Closed on every path; removed unless kept.
class Archive {
 public:
  ~Archive() {
    if (keep_) {
      (void)f_.close();  // what was written stays for the next download; a bad tail is refused
    } else {
      drop();
    }
  }
  // A partial archive for url in dir, taken with its lock; false when another launcher holds it.
  bool claim(const std::string& dir, const std::string& url) {
    if (!os::mkdirAll(dir, 0755)) return false;
    std::string name =
        text::strf("%016llx", static_cast<unsigned long long>(std::hash<std::string>{}(url)));
    auto lock = os::tryLock(os::join({dir, name + ".lock"}));
    if (!lock) return false;
    lock_ = std::move(*lock);
    path_ = os::join({dir, name + ".zip.part"});
    record_ = os::join({dir, name + ".txt"});
    url_ = url;
    return true;
  }
  // Without a partial: a temporary file in dir, made by the first write.
  void temporary(const std::string& dir) { tempDir_ = dir; }

  // What an earlier download left for this URL: resumable bytes, or nothing (what there was
  // does not read as such and goes).
  Resume left() {
    Resume r;
    if (record_.empty()) return r;
    std::vector<std::string> lines;
    std::string text = os::readFile(record_).value_or("");
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    auto info = os::fileInfo(path_);
    if (lines.size() >= 2 && lines[0] == url_ && !lines[1].empty() && info && info->size > 0) {
      r.have = info->size;
      r.validator = lines[1];
      return r;
    }
    drop();
    return r;
  }
  const std::string& path() const { return path_; }
  bool partial() const { return !record_.empty(); }

  Status write(std::string_view data) {
    if (!f_.valid()) {
      auto f =
          partial() ? os::openAppend(path_, 0644) : os::createTemp(tempDir_, tempPrefix, ".zip");
      if (!f) return fail(f.error());
      f_ = std::move(*f);
      path_ = f_.path();
    }
    return f_.write(data);
  }
  // The file starts over: nothing of it is left.
  void restart() {
    (void)f_.close();  // the file goes next: how its close went does not matter
    if (partial()) {
      os::removeFile(path_);
      os::removeFile(record_);
    } else if (!path_.empty()) {
      os::removeFile(path_);
      path_.clear();
    }
  }
  // The answer that starts the file: what later requests for the rest must name. An answer
  // that cannot be resumed leaves no record, and its bytes go with the download.
  Status begin(const std::string& validator, uint64_t size) {
    if (!partial()) return {};
    if (validator.empty()) {
      os::removeFile(record_);
      return {};
    }
    return os::writeFileAtomic(record_,
                               url_ + "\n" + validator + "\n" + std::to_string(size) + "\n", 0644);
  }
  // The archive whole, for reading: closed, and made when no byte came (an empty body still
  // makes an archive file, which the reader then refuses).
  Status finish() {
    if (!f_.valid() && path_.empty() && !partial())
      if (auto st = write(""); !st) return st;
    if (partial() && !os::fileExists(path_))
      if (auto st = os::writeFileAtomic(path_, "", 0644); !st) return st;
    return f_.close();
  }
  // What a failed download leaves: a partial archive with its record stays for the next one.
  void keepForNextTime() { keep_ = partial() && os::fileExists(record_); }
  // Moves the archive to where pinned commits are kept.
  bool moveTo(const std::string& kept) {
    if (!f_.close() || !os::replaceFile(path_, kept)) return false;
    if (partial()) os::removeFile(record_);
    path_.clear();
    return true;
  }

 private:
  void drop() {
    (void)f_.close();
    if (!path_.empty()) os::removeFile(path_);
    if (!record_.empty()) os::removeFile(record_);
  }

  os::OutFile f_;
  std::unique_ptr<os::FileLock> lock_;
  std::string path_, record_, url_, tempDir_;
  bool keep_ = false;
};

// Partial archives that no download went on with for a week go, as kept archives left
// half-written do.
void prunePartials(const std::string& dir) {
  const int64_t before =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::system_clock::now().time_since_epoch() - std::chrono::hours(24 * 7))
          .count();
  for (const auto& e : os::listDir(dir)) {
    if (e.dir || !e.name.ends_with(".zip.part")) continue;
    std::string path = os::join({dir, e.name});
    auto info = os::fileInfo(path);
    if (!info || info->changed >= before) continue;
    std::string stem = e.name.substr(0, e.name.size() - 9);
    // One whose download is under way now is locked by it.
    auto lock = os::tryLock(os::join({dir, stem + ".lock"}));
    if (!lock) continue;
    os::removeFile(path);
    os::removeFile(os::join({dir, stem + ".txt"}));
  }
}

}  // namespace

struct Incoming {
  std::string base, repo, ref, dest;
  const DownloadHooks* hooks = nullptr;
  Patience patience;
  bool leave = false;     // the folder is a clone of its own, left alone
  bool fromKept = false;  // a kept archive, unpacked when it is placed
  std::optional<std::string> kept;
  // What came: the archive's file, and its entries waiting beside the folder.
  Archive archive;
  std::optional<sources::StreamUnzip> unzip;
};

void IncomingFree::operator()(Incoming* in) const { delete in; }

namespace {

// Downloads the archive into in's file and unpacks it beside the folder as it comes.
Status downloadInto(Incoming& in) {
  const DownloadHooks& hooks = *in.hooks;
  std::string url = in.base + "/" + in.repo + "/archive/" + in.ref + ".zip";
  // The partial archive lives beside the kept ones, so that keeping it is a rename.
  Archive& archive = in.archive;
  auto cache = sources::archivesDir();
  std::string partials = cache ? os::join({os::dirOf(*cache), "partial"}) : "";
  // Without one, an archive that will be kept is still written beside its final place and
  // renamed there once it is whole and has unpacked.
  if (partials.empty() || !archive.claim(partials, url))
    archive.temporary(in.kept && os::mkdirAll(os::dirOf(*in.kept), 0755) ? os::dirOf(*in.kept)
                                                                         : os::tempDir());
  if (!partials.empty()) prunePartials(partials);
  sources::StreamUnzip& unzip = in.unzip.emplace(in.dest, hooks.cancel);
  Resume from = archive.left();
  if (from.have > 0) {
    // What an earlier download left unpacks first, as if it came now.
    Status st =
        os::readChunks(archive.path(), [&](std::string_view part) { return unzip.take(part); });
    if (!st) {
      if (st.error().msg == "cancelled") {
        archive.keepForNextTime();
        return st;
      }
      // It cannot be read back: the archive starts over.
      archive.restart();
      unzip.restart();
      from = {};
    }
  }
  if (from.have > 0 && hooks.notice)
    hooks.notice(i18n::tr("Going on from {size} kept from an earlier download",
                          {{"size", text::strf("%.1f MB", static_cast<double>(from.have) / 1e6)}}));

  Target target;
  target.write = [&](std::string_view data) -> Status {
    if (auto st = archive.write(data); !st) return st;
    return unzip.take(data);
  };
  target.restart = [&]() -> Status {
    archive.restart();
    unzip.restart();
    return {};
  };
  target.begin = [&](const std::string& validator, uint64_t size) {
    return archive.begin(validator, size);
  };
  std::string context = "downloading " + in.repo;
  auto dl = sources::download(url, context, target, hooks, in.patience, from);
  if (!dl) {
    // What came over a network that failed, or before a cancel, is worth keeping.
    if (dl.error().kind == Error::network || dl.error().msg == "cancelled")
      archive.keepForNextTime();
    return fail(dl.error());
  }
  if (auto st = archive.finish(); !st) return st;
  // An archive left to the file's reader must at least open as one now, so that what is no
  // archive (a page of the host's instead) fails before its turn, as a damaged one does.
  auto finished = [&]() -> Status {
    Status st = unzip.finish();
    if (st && unzip.needsWhole()) return sources::opens(archive.path());
    return st;
  };
  Status st = finished();
  if (!st && st.error().kind == Error::damaged && dl->stitched) {
    // Put together from two answers, the archive may hold two versions: its own checks are the
    // final word, and it is downloaded whole once more.
    if (hooks.notice)
      hooks.notice(i18n::tr("The archive failed its checks; downloading it whole again"));
    archive.restart();
    unzip.restart();
    dl = sources::download(url, context, target, hooks, in.patience);
    if (!dl) return fail(dl.error());
    if (auto st2 = archive.finish(); !st2) return st2;
    st = finished();
  }
  // An archive cut off or not itself fails here, and its folder is left as it was; an entry
  // that failed is told once the entries before it are placed.
  if (!st && (unzip.broken() || unzip.needsWhole())) return st;
  return {};
}

}  // namespace

namespace sources {

Result<IncomingPtr> prepare(const std::string& base, const std::string& repo,
                            const std::string& ref, const std::string& dest,
                            const DownloadHooks& hooks, const Patience& patience) {
  IncomingPtr in(new Incoming);
  in->base = base;
  in->repo = repo;
  in->ref = ref;
  in->dest = dest;
  in->hooks = &hooks;
  in->patience = patience;
  if (os::isDir(os::join({dest, ".git"}))) {
    in->leave = true;
    return in;
  }
  in->kept = keptPath(repo, ref);
  if (in->kept && os::fileExists(*in->kept)) {
    in->fromKept = true;
    return in;
  }
  if (auto st = downloadInto(*in); !st) return fail(st.error());
  return in;
}

Result<Fetched> place(Incoming& in) {
  if (in.leave) return Fetched{};
  if (in.fromKept) {
    Status st = unzip(*in.kept, in.dest, in.hooks->cancel);
    if (st) {
      // Used again, it counts as new: going back to this commit now and then does not lose it
      // to the next two downloads.
      // A kept archive that keeps its old time is only pruned sooner.
      (void)os::touchFile(*in.kept);
      return Fetched{true};
    }
    if (st.error().kind != Error::damaged) return fail(st.error());
    // Damaged where it is kept: it goes, and the archive is downloaded afresh.
    os::removeFile(*in.kept);
    in.fromKept = false;
    if (auto st2 = downloadInto(in); !st2) return fail(st2.error());
  }
  if (auto st = in.unzip->place(in.archive.path()); !st) return fail(st.error());
  if (in.kept && os::mkdirAll(os::dirOf(*in.kept), 0755) && in.archive.moveTo(*in.kept))
    prune(os::dirOf(*in.kept), *in.kept);
  return Fetched{};
}

Result<Fetched> fetchFrom(const std::string& base, const std::string& repo, const std::string& ref,
                          const std::string& dest, const DownloadHooks& hooks,
                          const Patience& patience) {
  auto in = prepare(base, repo, ref, dest, hooks, patience);
  if (!in) return fail(in.error());
  return place(**in);
}

}  // namespace sources

}  // namespace brasken
