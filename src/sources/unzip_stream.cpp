// Unpacking an archive as it arrives; see unzip_stream.h.
#include "sources/unzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <unordered_set>

#include "base/text.h"
#include "sources/unzip.h"

namespace brasken {

namespace {

constexpr uint32_t kLocal = 0x04034b50, kCentral = 0x02014b50, kEnd = 0x06054b50,
                   kEnd64 = 0x06064b50, kLocator64 = 0x07064b50, kDescriptor = 0x08074b50;
constexpr unsigned kEncrypted = 1, kSizesAfter = 8, kUtf8Name = 0x800;
constexpr unsigned kStored = 0, kDeflated = 8;
// A zip64 end record longer than this is no archive's.
constexpr uint64_t kLongestEnd64 = 1 << 16;

uint32_t u16(std::string_view s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t u32(std::string_view s, size_t at) { return u16(s, at) | u16(s, at + 2) << 16; }
uint64_t u64(std::string_view s, size_t at) {
  return u32(s, at) | static_cast<uint64_t>(u32(s, at + 4)) << 32;
}

// The zip64 extra field's values, in their order, for the fields whose 32-bit value says that
// the real one is there; a local header's field holds both sizes whenever it is there.
struct Wide {
  uint64_t usize, csize, offset;
  bool found = false;
  bool unicodeName = false;  // Info-ZIP's name in UTF-8, which a reader of the file prefers
};
Wide widen(std::string_view extra, uint64_t usize, uint64_t csize, uint64_t offset,
           bool local = false) {
  Wide w{usize, csize, offset};
  if (local && (usize == 0xFFFFFFFF || csize == 0xFFFFFFFF)) w.usize = w.csize = 0xFFFFFFFF;
  for (size_t k = 0; k + 4 <= extra.size();) {
    uint32_t id = u16(extra, k), len = u16(extra, k + 2);
    std::string_view v = extra.substr(k + 4, std::min<size_t>(len, extra.size() - k - 4));
    k += 4 + len;
    if (id == 0x7075) w.unicodeName = true;
    if (id != 1) continue;
    w.found = true;
    size_t at = 0;
    for (uint64_t* field : {&w.usize, &w.csize, &w.offset}) {
      if (*field != 0xFFFFFFFF) continue;
      if (at + 8 > v.size()) break;
      *field = u64(v, at);
      at += 8;
    }
  }
  return w;
}

}  // namespace

namespace sources {

StreamUnzip::StreamUnzip(const std::string& dest, const std::atomic<bool>* cancel,
                         bool windowsNames)
    : dest_(os::clean(dest)), cancel_(cancel), windowsNames_(windowsNames), buf_(1 << 18) {
  // Beside the folder, so that what waits there moves in by renaming; a launcher that ended
  // in the middle left its own, which goes now.
  staging_ = os::join({os::dirOf(dest_), "." + os::baseOf(dest_) + ".unpacking"});
  restart();
}

StreamUnzip::~StreamUnzip() {
  closeFile();
  if (zReady_) inflateEnd(z_.get());
  os::removeTree(staging_);
}

void StreamUnzip::restart() {
  closeFile();
  os::removeTree(staging_);
  // What could not be removed (a file another program holds open) must not move in.
  stale_ = os::pathKind(staging_) != os::PathKind::none;
  landing_.emplace(staging_, windowsNames_);
  entries_.clear();
  byOffset_.clear();
  stage_ = Stage::header;
  pending_.clear();
  at_ = recordAt_ = 0;
  inDirectory_ = false;
  directoryAt_ = listedCount_ = 0;
  endCount_ = endDirectoryAt_ = UINT64_MAX;
  entryErr_.reset();
  damaged_.reset();
}

// Errors name the build folder, where the user looks, not the folder where entries wait.
Error StreamUnzip::relabel(Error e) const {
  for (std::string* s : {&e.msg, &e.where})
    for (size_t k; (k = s->find(staging_)) != std::string::npos;)
      s->replace(k, staging_.size(), dest_);
  return e;
}

Status StreamUnzip::take(std::string_view in) {
  if (cancel_ && cancel_->load()) return fail("cancelled");
  while (!in.empty()) {
    switch (stage_) {
      case Stage::whole:
      case Stage::broken:
      case Stage::done:
        // After the end record only a comment may come, which the record counted; a layout
        // that cannot be read as it comes is read from the file.
        at_ += in.size();
        return {};
      case Stage::data: data(in); break;
      default: step(in);
    }
  }
  return {};
}

bool StreamUnzip::gather(std::string_view& in, size_t need) {
  if (pending_.size() < need) {
    size_t n = std::min(need - pending_.size(), in.size());
    pending_.append(in.data(), n);
    in.remove_prefix(n);
    at_ += n;
  }
  return pending_.size() >= need;
}

// One record: a local header, the data's descriptor, a directory entry or an end record.
void StreamUnzip::step(std::string_view& in) {
  if (pending_.empty()) recordAt_ = at_;
  if (stage_ == Stage::descriptor) {
    if (!gather(in, 4)) return;
    size_t wide = cur_.zip64 ? 8 : 4;
    size_t need = (u32(pending_, 0) == kDescriptor ? 4 : 0) + 4 + 2 * wide;
    if (!gather(in, need)) return;
    descriptor();
    return;
  }
  if (!gather(in, 4)) return;
  uint32_t sig = u32(pending_, 0);
  if (stage_ == Stage::end && sig != kEnd64 && sig != kLocator64 && sig != kEnd) {
    broke("the archive's end records are damaged");
    return;
  }
  switch (sig) {
    case kLocal: {
      if (inDirectory_) {
        broke("an entry comes after the archive's directory");
        return;
      }
      if (!gather(in, 30)) return;
      if (!gather(in, 30 + u16(pending_, 26) + u16(pending_, 28))) return;
      beginEntry();
      return;
    }
    case kCentral: {
      if (!gather(in, 46)) return;
      if (!gather(in, 46 + u16(pending_, 28) + u16(pending_, 30) + u16(pending_, 32))) return;
      if (!inDirectory_) directoryAt_ = recordAt_;
      inDirectory_ = true;
      listed();
      return;
    }
    case kEnd64: {
      if (!gather(in, 12)) return;
      uint64_t size = u64(pending_, 4);
      if (size < 44 || size > kLongestEnd64) {
        broke("the archive's end records are damaged");
        return;
      }
      if (!gather(in, 12 + static_cast<size_t>(size))) return;
      endCount_ = u64(pending_, 32);
      endDirectoryAt_ = u64(pending_, 48);
      stage_ = Stage::end;
      pending_.clear();
      return;
    }
    case kLocator64:
      if (!gather(in, 20)) return;
      stage_ = Stage::end;
      pending_.clear();
      return;
    case kEnd: {
      if (!gather(in, 22)) return;
      if (!gather(in, 22 + u16(pending_, 20))) return;
      endRecord();
      return;
    }
    default:
      // Something before the first entry (a program that unpacks itself) or a layout of its
      // own: the file's directory says where the entries are.
      if (entries_.empty() && !inDirectory_) {
        closeFile();
        stage_ = Stage::whole;
        return;
      }
      broke("the archive holds something that is no entry");
      return;
  }
}

void StreamUnzip::beginEntry() {
  std::string_view h = pending_;
  flags_ = u16(h, 6);
  method_ = u16(h, 8);
  size_t nameLen = u16(h, 26);
  cur_ = Entry{};
  path_.clear();
  cur_.name = std::string(h.substr(30, nameLen));
  cur_.offset = recordAt_;
  cur_.crc = u32(h, 14);
  Wide w = widen(h.substr(30 + nameLen), u32(h, 22), u32(h, 18), 0, true);
  cur_.usize = w.usize;
  cur_.csize = w.csize;
  cur_.zip64 = w.found;
  pending_.clear();
  // A name that the file's reader would read otherwise (from Info-ZIP's UTF-8 field, or from
  // code page 437 where it is no UTF-8) is left to that reader, so that both give one name.
  bool otherName = w.unicodeName || (!(flags_ & kUtf8Name) && !text::validUtf8(cur_.name));
  if ((flags_ & kEncrypted) || (method_ != kStored && method_ != kDeflated) ||
      (method_ == kStored && (flags_ & kSizesAfter)) || otherName) {
    closeFile();
    stage_ = Stage::whole;
    return;
  }
  stage_ = Stage::data;
  left_ = cur_.csize;
  inBytes_ = outBytes_ = 0;
  crc_ = 0;
  writing_ = false;
  // An entry that is not unpacked is still read through where only its data tells its end.
  skipping_ = true;
  if (method_ == kDeflated) {
    if (!z_) z_ = std::make_unique<z_stream>();
    if (!zReady_) {
      *z_ = z_stream{};
      if (inflateInit2(z_.get(), -MAX_WBITS) != Z_OK) {
        broke("the decompressor could not start");
        return;
      }
      zReady_ = true;
    } else {
      inflateReset(z_.get());
    }
  }
  if (entryErr_) {
    cur_.past = true;
    return;
  }
  std::optional<std::string> at = landing_->place(cur_.name);
  if (!at) return;
  if (!landing_->safe(*at)) {
    entryFailed(Landing::outside(cur_.name));
    return;
  }
  cur_.at = *at;
  // The waiting folder started empty: something already at the entry's place is an earlier
  // entry of the same name (or of a name the system does not tell from it), or a folder that
  // an entry marked only by the directory turns out to be. Which wins is what the file's
  // reader decides.
  if (os::pathKind(*at) != os::PathKind::none && !(cur_.name.ends_with('/') && os::isDir(*at))) {
    closeFile();
    stage_ = Stage::whole;
    return;
  }
  if (cur_.name.ends_with('/')) {
    if (auto st = landing_->makeDir(*at); !st) {
      // A name too long or deep for the system, or a file of this archive in the way (a link,
      // which the directory tells later): unpacked from the file, the error is the same as a
      // kept archive's.
      closeFile();
      stage_ = Stage::whole;
      return;
    }
    cur_.dir = true;
    return;
  }
  if (auto st = landing_->makeDir(os::dirOf(*at)); !st) {
    closeFile();
    stage_ = Stage::whole;
    return;
  }
  auto f = os::openTrunc(*at, 0644);
  if (!f) {
    entryFailed(relabel(f.error()));
    return;
  }
  out_ = std::move(*f);
  path_ = *at;
  writing_ = true;
  skipping_ = false;
}

void StreamUnzip::entryFailed(Error e) {
  closeFile();
  // The rest of its data is read through, unchecked.
  skipping_ = true;
  if (!path_.empty()) os::removeFile(path_);
  path_.clear();
  writing_ = false;
  cur_.file = false;
  cur_.failed = true;
  entryErr_ = std::move(e);
}

void StreamUnzip::closeFile() {
  if (out_.valid()) (void)out_.close();  // only a file whose entry failed is closed this way
}

Status StreamUnzip::write(std::string_view bytes) {
  outBytes_ += bytes.size();
  if (!writing_) return {};
  crc_ = static_cast<uint32_t>(
      crc32_z(crc_, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  if (auto st = out_.write(bytes); !st) {
    Error e = relabel(st.error());
    entryFailed(e);
    return fail(e);
  }
  return {};
}

void StreamUnzip::data(std::string_view& in) {
  bool sized = !(flags_ & kSizesAfter);
  if (method_ == kStored || (sized && skipping_)) {
    // Stored, or not unpacked and of a known size: the bytes are passed over as they are.
    size_t n = static_cast<size_t>(std::min<uint64_t>(left_, in.size()));
    if (method_ == kStored) (void)write(in.substr(0, n));  // a failed write failed the entry
    in.remove_prefix(n);
    at_ += n;
    left_ -= n;
    inBytes_ += n;
    if (left_ == 0) endData();
    return;
  }
  size_t lim = sized ? static_cast<size_t>(std::min<uint64_t>(left_, in.size())) : in.size();
  z_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z_->avail_in = static_cast<uInt>(std::min<size_t>(lim, UINT32_MAX));
  uInt given = z_->avail_in;
  int r = Z_OK;
  for (;;) {
    z_->next_out = reinterpret_cast<Bytef*>(buf_.data());
    z_->avail_out = static_cast<uInt>(buf_.size());
    r = inflate(z_.get(), Z_NO_FLUSH);
    size_t made = buf_.size() - z_->avail_out;
    if (made > 0) (void)write(std::string_view(buf_.data(), made));
    if (r != Z_OK || (z_->avail_in == 0 && z_->avail_out != 0)) break;
  }
  size_t used = given - z_->avail_in;
  in.remove_prefix(used);
  at_ += used;
  inBytes_ += used;
  if (sized) left_ -= used;
  if (r == Z_STREAM_END) {
    if (sized && left_ != 0) {
      broke("an entry's data ends before its size says: " + cur_.name);
      return;
    }
    endData();
    return;
  }
  if (r != Z_OK && r != Z_BUF_ERROR) {
    // Where the header gave the size, the next entry is still found; otherwise only the data
    // could have told where it starts.
    if (!sized) {
      broke("an entry's data is damaged: " + cur_.name);
      return;
    }
    entryFailed(errorOf(cur_.name + ": its data is damaged", Error::damaged));
    skipping_ = true;
    if (left_ == 0) endData();
    return;
  }
  if (sized && left_ == 0) broke("an entry's data goes on past its size: " + cur_.name);
}

// The entry's data is in: checked against its header, or its descriptor next.
void StreamUnzip::endData() {
  if (writing_) {
    Status st = out_.close();
    if (st) st = os::setMode(path_, 0644);
    if (!st) entryFailed(relabel(st.error()));
  }
  if (flags_ & kSizesAfter) {
    stage_ = Stage::descriptor;
    return;
  }
  if (!skipping_ && (crc_ != cur_.crc || outBytes_ != cur_.usize))
    entryFailed(errorOf("CRC error", Error::damaged));
  if (writing_) cur_.file = true;
  writing_ = false;
  byOffset_[cur_.offset] = entries_.size();
  entries_.push_back(std::move(cur_));
  stage_ = Stage::header;
}

void StreamUnzip::descriptor() {
  std::string_view d = pending_;
  if (u32(d, 0) == kDescriptor) d.remove_prefix(4);
  uint32_t crc = u32(d, 0);
  uint64_t csize = cur_.zip64 ? u64(d, 4) : u32(d, 4);
  uint64_t usize = cur_.zip64 ? u64(d, 12) : u32(d, 8);
  pending_.clear();
  if (csize != inBytes_ || usize != outBytes_) {
    // Another layout than the local header tells (8-byte sizes without a zip64 field, say):
    // the directory of the whole file says where the entries are.
    closeFile();
    stage_ = Stage::whole;
    return;
  }
  cur_.crc = crc;
  cur_.csize = csize;
  cur_.usize = usize;
  if (!skipping_ && crc_ != crc) entryFailed(errorOf("CRC error", Error::damaged));
  if (writing_) cur_.file = true;
  writing_ = false;
  byOffset_[cur_.offset] = entries_.size();
  entries_.push_back(std::move(cur_));
  stage_ = Stage::header;
}

// A directory entry: it must name an entry that came, as it came; it tells the entry's kind
// and mode, which no local header does.
void StreamUnzip::listed() {
  std::string_view c = pending_;
  size_t nameLen = u16(c, 28), extraLen = u16(c, 30);
  std::string_view name = c.substr(46, nameLen);
  Wide w = widen(c.substr(46 + nameLen, extraLen), u32(c, 24), u32(c, 20), u32(c, 42));
  auto it = byOffset_.find(w.offset);
  if (it == byOffset_.end() || entries_[it->second].listed) {
    broke("the archive's directory names an entry that did not come: " + std::string(name));
    return;
  }
  Entry& e = entries_[it->second];
  if (e.name != name || e.crc != u32(c, 16) || e.csize != w.csize || e.usize != w.usize) {
    broke("the archive's directory does not match its entry " + std::string(name));
    return;
  }
  // The file's reader goes by the directory's order: where it is not the entries' own, which
  // came first is what that reader says.
  if (it->second != listedCount_) {
    stage_ = Stage::whole;
    return;
  }
  e.listed = true;
  listedCount_++;
  EntryKind k = entryKind(u16(c, 4) >> 8, u32(c, 38), name);
  pending_.clear();
  // An entry that failed, which the file's reader would not even have read (a link) or would
  // have made a folder: that reader decides what comes of the archive.
  if (e.failed && (k.link || k.dir)) {
    stage_ = Stage::whole;
    return;
  }
  if (e.file && k.link) {
    // Unpacking makes no links: the link's target, written as its data, goes.
    os::removeFile(e.at);
    e.file = false;
  } else if (e.file && k.dir) {
    // A folder by its attributes alone, without the slash.
    os::removeFile(e.at);
    e.file = false;
    if (!landing_->makeDir(e.at)) {
      stage_ = Stage::whole;
      return;
    }
    e.dir = true;
  } else if (e.file && (k.perm & 0111)) {
    if (!os::setMode(e.at, (k.perm & 0111) | 0644)) {
      stage_ = Stage::whole;
      return;
    }
  }
  // What could not be taken back out of the waiting folder must not move in with it.
  if (!e.file && !e.dir && !e.at.empty() && os::pathKind(e.at) != os::PathKind::none)
    stage_ = Stage::whole;
}

void StreamUnzip::endRecord() {
  std::string_view r = pending_;
  uint64_t count = u16(r, 10), at = u32(r, 16);
  if (at == 0xFFFFFFFF && endDirectoryAt_ == UINT64_MAX) at = UINT64_MAX;
  pending_.clear();
  stage_ = Stage::done;
  if (count != 0xFFFF) endCount_ = count;
  if (at == 0xFFFFFFFF) at = endDirectoryAt_;
  if ((endCount_ != UINT64_MAX && endCount_ != listedCount_) ||
      (at != UINT64_MAX && listedCount_ > 0 && at != directoryAt_))
    broke("the archive's end record does not match its directory");
}

void StreamUnzip::broke(std::string why) {
  closeFile();
  damaged_ = errorOf(std::move(why), Error::damaged);
  stage_ = Stage::broken;
  pending_.clear();
}

Status StreamUnzip::finish() {
  closeFile();
  if (stage_ == Stage::whole) return {};
  // Too short to hold the first record: what any reader says of a file that is no archive.
  if (stage_ == Stage::header && entries_.empty() && !inDirectory_ && !damaged_)
    damaged_ = errorOf("Not a zip archive", Error::damaged);
  if (stage_ != Stage::done && !damaged_)
    damaged_ =
        errorOf("the archive is cut off after " + std::to_string(at_) + " bytes", Error::damaged);
  for (const Entry& e : entries_)
    if (!damaged_ && !e.listed)
      damaged_ = errorOf("the archive's directory leaves out " + e.name, Error::damaged);
  if (damaged_) {
    // Nothing of an archive that is not whole, or not itself, is left to place.
    entries_.clear();
    os::removeTree(staging_);
    return fail(*damaged_);
  }
  if (entryErr_ && entryErr_->kind == Error::noSpace) {
    // The directory has told every entry's size by now: what the failed entry and those after
    // it hold is what the disk still had to take.
    uint64_t needed = 0;
    for (const Entry& e : entries_)
      if (e.failed || e.past) needed += e.usize;
    entryErr_->needed = needed;
  }
  if (entryErr_) return fail(*entryErr_);
  return {};
}

Status StreamUnzip::place(const std::string& zipPath) {
  if (stage_ == Stage::whole) {
    os::removeTree(staging_);
    return unzip(zipPath, dest_, cancel_, windowsNames_);
  }
  if (damaged_) return fail(*damaged_);
  Status outcome = entryErr_ ? Status(fail(*entryErr_)) : Status();
  // Into a folder that is not there yet, everything moves at once: nothing there can be a link.
  if (!stale_ && os::pathKind(dest_) == os::PathKind::none) {
    (void)os::mkdirAll(os::dirOf(dest_), 0755);  // a failure fails the rename, which says why
    if (os::replaceFile(staging_, dest_)) return outcome;
  }
  Landing landing(dest_, windowsNames_);
  std::unordered_set<std::string> moved;
  for (const Entry& e : entries_) {
    if (e.past) break;
    if (cancel_ && cancel_->load()) return fail("cancelled");
    std::optional<std::string> at = landing.place(e.name);
    if (!at) continue;
    if (!landing.safe(*at)) return fail(Landing::outside(e.name));
    if (e.failed) break;
    if (e.dir) {
      if (auto st = landing.makeDir(*at); !st) return st;
      continue;
    }
    if (!e.file || !moved.insert(*at).second) continue;
    if (auto st = landing.makeDir(os::dirOf(*at)); !st) return st;
    if (auto st = os::replaceFile(e.at, *at); !st) return st;
  }
  os::removeTree(staging_);
  return outcome;
}

}  // namespace sources

}  // namespace brasken
