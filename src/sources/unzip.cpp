// Unpacking a source archive with libzip; see unzip.h.
#include "sources/unzip.h"

#include <zip.h>

#include <optional>
#include <vector>

#include "base/handles.h"
#include "platform/os.h"
#include "sources/unzip_rules.h"

namespace brasken {

namespace {

using sources::EntryKind;

EntryKind kindOf(zip_t* za, zip_uint64_t i, std::string_view name) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attr = 0;
  if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) opsys = 255;
  return sources::entryKind(opsys, attr, name);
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

namespace {

Result<ZipPtr> openZip(const std::string& zipPath) {
  int code = 0;
  ZipPtr za(zip_open(zipPath.c_str(), ZIP_RDONLY, &code));
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return fail(msg, Error::damaged);
  }
  return za;
}

}  // namespace

Status opens(const std::string& zipPath) {
  auto za = openZip(zipPath);
  if (!za) return fail(za.error());
  return {};
}

Status unzip(const std::string& zipPath, const std::string& dest, const std::atomic<bool>* cancel,
             bool windowsNames) {
  auto opened = openZip(zipPath);
  if (!opened) return fail(opened.error());
  ZipPtr za = std::move(*opened);
  sources::Landing landing(dest, windowsNames);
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
    std::optional<std::string> at = landing.place(name);
    if (!at) continue;
    const std::string& p = *at;
    if (!landing.safe(p)) return fail(sources::Landing::outside(name));
    EntryKind k = kindOf(za.get(), idx, name);
    if (k.dir) {
      if (auto st = landing.makeDir(p); !st) return st;
      continue;
    }
    if (k.link) continue;
    if (auto st = landing.makeDir(os::dirOf(p)); !st) return st;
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
