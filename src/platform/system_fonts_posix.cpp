// Linux and other systems: the desktop's fonts through fontconfig, files mapped with mmap,
// Unicode's line breaking from libunibreak and Thai word ends from libthai's dictionary.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <linebreak.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thai/thbrk.h>
#include <thai/thwbrk.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/text.h"
#include "platform/system_fonts.h"

namespace brasken {

namespace {

// The system's fonts in the order that fontconfig prefers them for our faces, sorted once per
// weight and pitch: the order a desktop uses to fall back from DejaVu, with the user's own
// preferences (fonts.conf) applied.
FcFontSet* sorted(bool bold, bool mono) {
  static std::mutex lock;
  static FcFontSet* sets[4] = {};
  static bool started = false;
  std::lock_guard hold(lock);
  if (!started) {
    started = true;
    if (!FcInit()) return nullptr;
  }
  FcFontSet*& set = sets[(bold ? 1 : 0) + (mono ? 2 : 0)];
  if (set) return set;
  FcPattern* p = FcPatternCreate();
  FcPatternAddString(p, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(mono ? "DejaVu Sans Mono" : "DejaVu Sans"));
  FcPatternAddString(p, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(mono ? "monospace" : "sans-serif"));
  FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  // Not trimmed: a font that adds nothing to the coverage of those before it may still be the
  // colour font that an emoji asks for.
  set = FcFontSort(nullptr, p, FcFalse, nullptr, &result);
  FcPatternDestroy(p);
  return set;
}

// Only the formats that HarfBuzz shapes: a Type 1 or bitmap-only PCF font would load in
// FreeType and give HarfBuzz an empty face.
bool shapeable(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  std::string_view f(reinterpret_cast<const char*>(format));
  return f == "TrueType" || f == "CFF";
}

bool holds(FcPattern* font, std::u32string_view cluster, bool all) {
  FcCharSet* cs = nullptr;
  if (!shapeable(font) || FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch)
    return false;
  if (!all) return FcCharSetHasChar(cs, cluster[0]);
  for (char32_t c : cluster)
    if (!text::defaultIgnorable(c) && !FcCharSetHasChar(cs, c)) return false;
  return true;
}

bool colour(FcPattern* font) {
  FcBool c = FcFalse;
  return FcPatternGetBool(font, FC_COLOR, 0, &c) == FcResultMatch && c;
}

std::optional<SystemFont> fileOf(FcPattern* font) {
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return SystemFont{reinterpret_cast<const char*>(file), index};
}

class PosixMapping : public os::MappedFile {
 public:
  PosixMapping(void* p, size_t n) {
    data_ = static_cast<const unsigned char*>(p);
    size_ = n;
  }
  ~PosixMapping() override { munmap(const_cast<unsigned char*>(data_), size_); }
};

}  // namespace

namespace os {

std::optional<SystemFont> systemFontFor(std::u32string_view cluster, FontWish wish) {
  if (cluster.empty()) return std::nullopt;
  FcFontSet* set = sorted(wish.bold, wish.mono);
  if (!set) return std::nullopt;
  // An emoji takes the first colour font that holds it, then any font in the usual order.
  if (wish.emoji) {
    for (int i = 0; i < set->nfont; i++)
      if (colour(set->fonts[i]) && holds(set->fonts[i], cluster, true))
        return fileOf(set->fonts[i]);
  }
  for (bool all : {true, false})
    for (int i = 0; i < set->nfont; i++)
      if (holds(set->fonts[i], cluster, all)) return fileOf(set->fonts[i]);
  return std::nullopt;
}

Result<std::shared_ptr<MappedFile>> mapFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(text::strf("opening %s: %s", path.c_str(), std::strerror(errno)));
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    close(fd);
    return fail(text::strf("opening %s: not a font file", path.c_str()));
  }
  size_t n = static_cast<size_t>(st.st_size);
  void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (p == MAP_FAILED)
    return fail(text::strf("mapping %s: %s", path.c_str(), std::strerror(errno)));
  return std::make_shared<PosixMapping>(p, n);
}

}  // namespace os

namespace {

// Where Thai words end in text, as byte offsets; nothing for text without Thai.
std::vector<size_t> thaiWordEnds(std::string_view text) {
  std::vector<size_t> out;
  // Only text with Thai in it pays for the dictionary, which is loaded once.
  std::vector<wchar_t> wide;
  std::vector<size_t> at;
  bool thai = false;
  for (size_t i = 0; i < text.size();) {
    text::Rune r = text::decodeRune(text, i);
    thai = thai || (r.r >= 0x0E00 && r.r <= 0x0E7F);
    wide.push_back(static_cast<wchar_t>(r.r));
    at.push_back(i);
    i += r.len;
  }
  if (!thai) return out;
  static std::mutex lock;
  std::lock_guard hold(lock);
  static ThBrk* brk = th_brk_new(nullptr);
  if (!brk) return out;
  at.push_back(text.size());
  wide.push_back(0);
  std::vector<int> pos(wide.size());
  int n = th_brk_wc_find_breaks(brk, wide.data(), pos.data(), pos.size());
  for (int i = 0; i < n; i++) out.push_back(at[static_cast<size_t>(pos[static_cast<size_t>(i)])]);
  return out;
}

}  // namespace

namespace os {

std::vector<size_t> lineBreaks(std::string_view text) {
  static std::once_flag started;
  std::call_once(started, init_linebreak);
  // Debian's libunibreak stops the program on an assertion at a regional indicator (half a
  // flag) or U+FFFF; they go in as characters of the same length and breaking class, an
  // ideograph and U+FFFD, which break alike between whole flags. It reads bad bytes loosely.
  std::string safe(text);
  for (size_t i = 0; i < safe.size();) {
    text::Rune r = text::decodeRune(safe, i);
    if (r.r >= 0x1F1E6 && r.r <= 0x1F1FF) {
      safe.replace(i, 4, "\U00020000");
    } else if (r.r == 0xFFFF) {
      safe.replace(i, 3, "\uFFFD");
    } else if (r.len == 1 && static_cast<unsigned char>(safe[i]) >= 0x80) {
      // A bad byte, which it would read together with the bytes after it as one character,
      // maybe one of the two above; it breaks as a letter, as U+FFFD does.
      safe[i] = 'a';
    }
    i += r.len;
  }
  std::vector<char> brks(safe.size());
  set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(safe.data()), safe.size(), nullptr,
                      brks.data());
  std::vector<size_t> words = thaiWordEnds(text);
  std::vector<size_t> out;
  size_t w = 0;
  // brks[i] tells whether a line may end after byte i.
  for (size_t at = 1; at < text.size(); at++) {
    while (w < words.size() && words[w] < at) w++;
    bool word = w < words.size() && words[w] == at;
    char b = brks[at - 1];
    if (b == LINEBREAK_ALLOWBREAK || b == LINEBREAK_MUSTBREAK || word) out.push_back(at);
  }
  return out;
}

}  // namespace os

}  // namespace brasken
