// Unpacking a source archive with libzip; see unzip.h.
#include "sources/unzip.h"

#include <zip.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "base/handles.h"
#include "platform/os.h"

namespace brasken {

namespace {

// The bits of the Unix file mode, kept here so that no system header has to provide them.
constexpr unsigned kTypeMask = 0170000, kDirType = 0040000, kLinkType = 0120000;

struct EntryKind {
  bool dir = false;
  bool link = false;
  unsigned perm = 0;  // the entry's permission bits, 0 when it has none
};

EntryKind kindOf(zip_t* za, zip_uint64_t i, std::string_view name) {
  EntryKind k;
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) == 0) {
    if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X) {
      unsigned mode = attr >> 16;
      k.dir = (mode & kTypeMask) == kDirType;
      k.link = (mode & kTypeMask) == kLinkType;
      k.perm = mode & 0777;
    } else if (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS ||
               opsys == ZIP_OPSYS_VFAT) {
      k.dir = (attr & 0x10) != 0;  // the MS-DOS directory attribute
    }
  }
  if (name.ends_with('/')) k.dir = true;
  return k;
}

// Streams entry i of za into p, created with mode or truncated, and sets mode once more. The
// reader checks the entry's size and CRC-32 when its end is read.
Status extract(zip_t* za, zip_uint64_t i, const std::string& p, unsigned mode,
               std::vector<char>& buf, uint64_t& written) {
  ZipFilePtr f(zip_fopen_index(za, i, 0));
  if (!f) return fail(zip_strerror(za), Error::damaged);
  auto out = os::openTrunc(p, mode);
  if (!out) return fail(out.error());
  for (;;) {
    zip_int64_t n = zip_fread(f.get(), buf.data(), buf.size());
    // A damaged entry, or one whose CRC does not match.
    if (n < 0) return fail(zip_file_strerror(f.get()), Error::damaged);
    if (n == 0) break;
    if (auto st = out->write(std::string_view(buf.data(), static_cast<size_t>(n))); !st) return st;
    written += static_cast<uint64_t>(n);
  }
  if (auto st = out->close(); !st) return st;
  return os::setMode(p, mode);
}

}  // namespace

namespace sources {

Status unzip(const std::string& zipPath, const std::string& dest, const std::atomic<bool>* cancel,
             bool windowsNames) {
  int code = 0;
  ZipPtr za(zip_open(zipPath.c_str(), ZIP_RDONLY, &code));
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(msg, Error::damaged);
  }
  std::string root = os::clean(dest);
  std::string inside = os::isSep(root.back()) ? root : root + sep;
  // Folders made (or found) so far: most entries share their parent with the one before.
  std::unordered_set<std::string> made;
  // Links already in the folder (the setup ran there before, and may have linked the game's
  // own folder) are never followed: an entry whose path passes through one, or that would
  // replace one, leads outside the folder. Paths below root found free of links are kept;
  // unpacking makes no links, so they stay free.
  std::unordered_set<std::string> free;
  auto throughLink = [&](const std::string& p) {
    for (size_t i = inside.size(); i <= p.size();) {
      size_t j = p.find(sep, i);
      if (j == std::string::npos) j = p.size();
      std::string prefix = p.substr(0, j);
      i = j + 1;
      if (free.contains(prefix)) continue;
      os::PathKind kind = os::pathKind(prefix);
      if (kind == os::PathKind::link) return true;
      // Nothing deeper exists, so nothing deeper can be a link.
      if (kind == os::PathKind::none) return false;
      free.insert(std::move(prefix));
    }
    return false;
  };
  auto makeDir = [&](const std::string& dir) -> Status {
    if (made.contains(dir)) return {};
    if (auto st = os::mkdirAll(dir, 0755); !st) return st;
    made.insert(dir);
    return {};
  };
  std::vector<char> buf(1 << 20);
  zip_int64_t count = zip_get_num_entries(za.get(), 0);
  // What the entries hold in all, as the archive says: a full disk then tells what is missing.
  uint64_t total = 0, written = 0;
  for (zip_int64_t i = 0; i < count; i++) {
    zip_stat_t s;
    zip_stat_init(&s);
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &s) == 0 &&
        (s.valid & ZIP_STAT_SIZE))
      total += s.size;
  }
  for (zip_int64_t i = 0; i < count; i++) {
    // A cancelled build stops between entries; what was unpacked stays, as after any error.
    if (cancel && cancel->load()) return fail("cancelled");
    auto idx = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za.get(), idx, 0);
    if (!raw) return fail(zip_strerror(za.get()), Error::damaged);
    std::string_view name(raw);
    size_t slash = name.find('/');
    if (slash == std::string_view::npos || slash + 1 == name.size()) continue;
    std::string rel(name.substr(slash + 1));
    std::replace(rel.begin(), rel.end(), '/', sep);
    std::string p = os::join({root, rel});
    if (!p.starts_with(inside) || !os::plainNames(rel, windowsNames) || throughLink(p)) {
      Error e = errorOf(std::string(name) + ": a path outside the folder", Error::unsafe);
      e.where = std::string(name);
      return fail(e);
    }
    EntryKind k = kindOf(za.get(), idx, name);
    if (k.dir) {
      if (auto st = makeDir(p); !st) return st;
      continue;
    }
    if (k.link) continue;
    if (auto st = makeDir(os::dirOf(p)); !st) return st;
    if (auto st = extract(za.get(), idx, p, (k.perm & 0111) | 0644, buf, written); !st) {
      Error e = st.error();
      if (e.kind == Error::noSpace && total > written) e.needed = total - written;
      return fail(e);
    }
  }
  return {};
}

}  // namespace sources

}  // namespace brasken
