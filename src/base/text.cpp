// Small text helpers shared by every unit.
#include "base/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <utf8proc.h>

namespace brasken {

namespace text {

// Tries a 256-byte stack buffer first, so short results need one formatting pass; a longer one is
// formatted again, straight into the string.
std::string strf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf uses up ap, so the second pass needs a copy taken before it.
  va_copy(ap2, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string out;
  // A negative count is a formatting error: the caller gets an empty string, and ap2 still has to
  // be ended on this path.
  if (n < 0) {
    va_end(ap2);
    return out;
  }
  // n leaves out the terminating NUL, so 255 characters fit and 256 do not.
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    out.resize(static_cast<size_t>(n));
    // The extra byte is the string's own terminator, over which vsnprintf writes its NUL.
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  }
  va_end(ap2);
  return out;
}

// Needs i < s.size(). The length is at least 1 even for a bad byte, so a loop that advances by it
// reaches the end.
Rune decodeRune(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return {c, 1};
  size_t n;
  char32_t r, min;
  // C0 and C1 could only begin overlong forms, 80 to BF are continuation bytes, and F5 upwards
  // would pass U+10FFFF; they all fall to the last branch.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, r = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, r = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, r = c & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (i + n > s.size()) return {0xFFFD, 1};
  for (size_t k = 1; k < n; k++) {
    unsigned char d = b(i + k);
    if ((d & 0xC0) != 0x80) return {0xFFFD, 1};
    // Each continuation byte adds six bits: for C3 A9, r starts as 3 and becomes 3 << 6 | 0x29 =
    // 0xE9.
    r = (r << 6) | (d & 0x3F);
  }
  // min turns away overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates are not valid in
  // UTF-8 either.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {0xFFFD, 1};
  return {r, n};
}

bool validUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    // The length tells an error from a real U+FFFD in the text, which is three bytes long.
    if (r.r == 0xFFFD && r.len == 1) return false;
    i += r.len;
  }
  return true;
}

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    out.push_back(r.r);
    i += r.len;
  }
  return out;
}

bool defaultIgnorable(char32_t c) {
  return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0xE0020 && c <= 0xE007F);
}

// Takes the widest code point, not the sum, so that marks add nothing: e with U+0301 is max(1, 0)
// = 1. An empty cluster gives 0.
int clusterColumns(std::u32string_view cluster) {
  if (emojiCluster(cluster)) return 2;
  int w = 0;
  for (char32_t c : cluster)
    if (c <= 0x10FFFF) w = std::max(w, utf8proc_charwidth(utf8proc_int32_t(c)));
  return w;
}

bool emojiCluster(std::u32string_view cluster) {
  // Tested before U+FE0F, so the text form wins if a cluster holds both.
  if (cluster.empty() || cluster.find(U'\uFE0E') != std::u32string_view::npos) return false;
  if (cluster.find(U'\uFE0F') != std::u32string_view::npos) return true;
  char32_t c = cluster[0];
  if (c >= 0x1F1E6 && c <= 0x1F1FF) return true;  // a regional indicator: half of a flag
  if (c > 0x10FFFF) return false;
  const utf8proc_property_t* p = utf8proc_get_property(utf8proc_int32_t(c));
  // Both tests are needed: U+00A9 is a pictograph but narrow, and a CJK ideograph is wide but no
  // pictograph.
  return p->boundclass == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC &&
         utf8proc_charwidth(utf8proc_int32_t(c)) == 2;
}

// Surrogates and values past U+10FFFF are written as U+FFFD, so what is appended is always valid
// UTF-8.
void appendRune(std::string& out, char32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    // U+20AC, for example, gives E2 (0x20AC >> 12 is 2), then 82, then AC.
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool isSpace(char32_t r) {
  switch (r) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return r >= 0x2000 && r <= 0x200A;
  }
}

// The result is a view into s, valid only as long as its bytes are. Text of white space alone
// gives an empty view.
std::string_view trimSpace(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    Rune r = decodeRune(s, b);
    if (!isSpace(r.r)) break;
    b += r.len;
  }
  size_t e = s.size();
  while (e > b) {
    // Step back to the start of the last code point.
    size_t k = e - 1;
    while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) k--;
    // The step back covers at most four bytes, the longest sequence. After "a" and a stray 80 it
    // lands on "a", whose length of 1 does not reach e, so the stray byte is then judged alone.
    Rune r = decodeRune(s, k);
    if (k + r.len != e) {  // not a whole sequence: a lone byte
      k = e - 1;
      r = decodeRune(s, k);
    }
    if (!isSpace(r.r)) break;
    e = k;
  }
  return s.substr(b, e - b);
}

std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowerASCII(a) == lowerASCII(b);
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size test comes first because the unsigned subtraction would wrap for a short s.
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty s gives one empty part. sep
// must not be empty, or pos would not advance.
std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t k = s.find(sep, pos);
    if (k == std::string_view::npos) {
      out.emplace_back(s.substr(pos));
      return out;
    }
    out.emplace_back(s.substr(pos, k - pos));
    pos = k + sep.size();
  }
}

std::string joinText(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); i++) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t k = s.find(from, pos);
    if (k == std::string_view::npos) break;
    out.append(s.substr(pos, k - pos));
    out.append(to);
    // The search goes on after the match in s, so inserted text is not searched again: "a" to "aa"
    // turns "aa" into "aaaa".
    pos = k + from.size();
  }
  out.append(s.substr(pos));
  return out;
}

// Simple (one code point to one) case mappings of the whole Unicode database: the C
// library's are locale-bound and ASCII-only in the "C" locale.
char32_t lowerRune(char32_t r) {
  // The guard also keeps a huge value from turning negative in utf8proc's signed type.
  return r > 0x10FFFF ? r : char32_t(utf8proc_tolower(utf8proc_int32_t(r)));
}

char32_t upperRune(char32_t r) {
  return r > 0x10FFFF ? r : char32_t(utf8proc_toupper(utf8proc_int32_t(r)));
}

// Differs from upper case for digraph letters: U+01C6 becomes U+01C5 here but U+01C4 in upperRune.
char32_t titleRune(char32_t r) {
  return r > 0x10FFFF ? r : char32_t(utf8proc_totitle(utf8proc_int32_t(r)));
}

std::string lower(std::string_view s) {
  std::string out;
  // Only a first guess, since a mapping can change the byte length: U+2126 takes three bytes, its
  // lower case U+03C9 two.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    if (r.r == 0xFFFD && r.len == 1) {
      out += s[i];  // an invalid byte stays as it is
    } else {
      appendRune(out, lowerRune(r.r));
    }
    i += r.len;
  }
  return out;
}

}  // namespace text

namespace {

// Letters whose stroke or bar is part of the letter, so that no decomposition takes it away,
// though a reader takes them for the plain letter: "lodz" finds "Łódź".
utf8proc_int32_t plainLetter(utf8proc_int32_t c, void*) {
  // utf8proc calls this on each code point before its own case folding, so both cases are listed.
  switch (c) {
    case 0x141:
    case 0x142: return 'l';  // Ł ł
    case 0xD8:
    case 0xF8: return 'o';  // Ø ø
    case 0x110:
    case 0x111: return 'd';  // Đ đ
    case 0xD0:
    case 0xF0: return 'd';  // Ð ð
    case 0x126:
    case 0x127: return 'h';  // Ħ ħ
    case 0x166:
    case 0x167: return 't';  // Ŧ ŧ
    case 0x131: return 'i';  // ı
    default: return c;
  }
}

// Decomposes, drops the marks, folds case and recomposes. On failure, such as invalid UTF-8, it
// returns false and leaves folded as it was.
bool mapFold(std::string_view s, std::string& folded) {
  utf8proc_uint8_t* out = nullptr;
  utf8proc_ssize_t n =
      utf8proc_map_custom(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                          static_cast<utf8proc_ssize_t>(s.size()), &out,
                          utf8proc_option_t(UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_CASEFOLD |
                                            UTF8PROC_STRIPMARK | UTF8PROC_IGNORE),
                          plainLetter, nullptr);
  if (n < 0) return false;
  folded.assign(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  // utf8proc allocates the result with malloc and leaves it to the caller to free.
  std::free(out);
  return true;
}

}  // namespace

namespace text {

std::string fold(std::string_view s) {
  std::string folded;
  if (mapFold(s, folded)) return folded;
  // Not UTF-8: every bad byte becomes U+FFFD, as the screen shows it.
  std::string clean;
  for (size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    appendRune(clean, r.r);
    i += r.len;
  }
  // clean is valid UTF-8 by now, so a failure here has another cause, such as lack of memory;
  // plain lower-casing then stands in.
  if (mapFold(clean, folded)) return folded;
  return lower(clean);
}

std::string upperFirst(std::string_view s) {
  if (s.empty()) return std::string(s);
  Rune r = decodeRune(s, 0);
  if (r.r == 0xFFFD && r.len == 1) return std::string(s);
  std::string out;
  appendRune(out, titleRune(r.r));
  // Copied as bytes, so invalid ones further on survive.
  out.append(s.substr(r.len));
  return out;
}

std::string duration(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  // 7384 seconds give h = 2, m = 123 % 60 = 3 and s = 4: "2h3m4s".
  int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0) return strf("%lldh%lldm%llds", (long long)h, (long long)m, (long long)s);
  if (m > 0) return strf("%lldm%llds", (long long)m, (long long)s);
  return strf("%llds", (long long)s);
}

// n clusters give n + 1 entries, so cluster k runs from at[k] to at[k + 1]; an empty s gives just
// 0.
std::vector<size_t> graphemeStarts(std::string_view s) {
  std::vector<size_t> at;
  utf8proc_int32_t state = 0, prev = -1;
  for (size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    if (r.r == 0xFFFD && r.len == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      at.push_back(i);
      // Forgets what came before, so that the next character starts a cluster even if it is a
      // combining mark.
      prev = -1;
      state = 0;
      i++;
      continue;
    }
    auto c = static_cast<utf8proc_int32_t>(r.r);
    // state carries what a pair of neighbours cannot tell: in two flags side by side, four
    // indicators of four bytes each, it breaks at 0 and 8 but not at 4 or 12.
    if (prev < 0 || utf8proc_grapheme_break_stateful(prev, c, &state)) at.push_back(i);
    prev = c;
    i += r.len;
  }
  at.push_back(s.size());
  return at;
}

}  // namespace text

}  // namespace brasken
