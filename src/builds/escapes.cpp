// The grammar of terminal escape sequences and the cleaner of terminal output; see escapes.h.
#include "builds/escapes.h"

#include <cstdint>
#include <cstring>

namespace brasken {

namespace term {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(std::string_view s) {
  for (char c : s) {
    if (!isDigit(c)) return false;
  }
  return true;
}
bool within(char c, unsigned lo, unsigned hi) {
  auto u = static_cast<unsigned char>(c);
  return u >= lo && u <= hi;
}

// A terminal never moves the cursor past its right margin; holding counts to the console's
// width also keeps a hostile count from turning a few bytes into gigabytes of blanks.
constexpr int64_t maxBlanks = 250;

// Blanks for a cursor-forward count: empty or beyond int64 gives one, 0 gives none.
int64_t blanksFor(std::string_view digits) {
  if (digits.empty()) return 1;
  int64_t v = 0;
  for (char c : digits) {
    int d = c - '0';
    if (v > (INT64_MAX - d) / 10) return 1;
    v = v * 10 + d;
  }
  return v < maxBlanks ? v : maxBlanks;
}

// Appends text that holds no escape sequence, turning each CR LF into LF. A CR left at the end
// of out by an earlier piece pairs with an LF at the front of this one, as it would once the
// escape sequences between them are gone.
void appendPlain(std::string& out, const char* s, size_t n) {
  if (n == 0) return;
  if (s[0] == '\n' && !out.empty() && out.back() == '\r') out.pop_back();
  const char* end = s + n;
  while (s < end) {
    auto cr = static_cast<const char*>(std::memchr(s, '\r', static_cast<size_t>(end - s)));
    if (cr == nullptr) {
      out.append(s, static_cast<size_t>(end - s));
      return;
    }
    out.append(s, static_cast<size_t>(cr - s));
    if (cr + 1 < end && cr[1] == '\n') {
      out += '\n';
      s = cr + 2;
    } else {
      out += '\r';
      s = cr + 1;
    }
  }
}

}  // namespace

size_t escapeLength(std::string_view s) {
  const size_t n = s.size();
  if (n < 2) return 0;
  const char kind = s[1];
  if (kind == '[') {
    // Parameter bytes, intermediate bytes, one final byte.
    size_t i = 2;
    while (i < n && within(s[i], 0x30, 0x3f)) i++;
    while (i < n && within(s[i], 0x20, 0x2f)) i++;
    if (i == n) return 0;
    return within(s[i], 0x40, 0x7e) ? i + 1 : i;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // A string command. Its payload (a title, a hyperlink's address) never spans lines; ending
    // it at the next ESC or line feed keeps a missing terminator from swallowing output.
    for (size_t i = 2; i < n; i++) {
      if (s[i] == '\x07') return i + 1;
      if (s[i] == '\n') return i;
      if (s[i] == '\x1b') {
        if (i + 1 == n) return 0;
        return s[i + 1] == '\\' ? i + 2 : i;
      }
    }
    return 0;
  }
  if (within(kind, 0x20, 0x2f)) {
    // Intermediate bytes then a final byte: character sets ("ESC ( B"), line attributes.
    size_t i = 2;
    while (i < n && within(s[i], 0x20, 0x2f)) i++;
    if (i == n) return 0;
    return within(s[i], 0x30, 0x7e) ? i + 1 : i;
  }
  // Two bytes ("ESC 7", "ESC =", "ESC c"); an ESC before any other byte goes alone.
  return within(kind, 0x30, 0x7e) ? 2 : 1;
}

// Control sequences are recognised by hand: they come every few bytes in a coloured build
// log, and a regular-expression call for each would cost more time than the terminal takes to
// deliver them.
Trace escapeTrace(std::string_view seq) {
  if (seq.size() < 3 || seq[1] != '[') return {};
  const std::string_view params = seq.substr(2, seq.size() - 3);
  const char final = seq.back();
  if (final == 'C' && allDigits(params)) {
    auto n = static_cast<size_t>(blanksFor(params));
    if (n == 0) return {};
    return {Trace::blanks, n};
  }
  if (final == 'H' && params.size() >= 3 && params.ends_with(";1") &&
      allDigits(params.substr(0, params.size() - 2)))
    return {Trace::lineEnd, 0};
  return {};
}

size_t brokenFrom(std::string_view s, size_t from, size_t e) {
  size_t cut = e;
  int back = 0;
  while (cut > from && back < 3 && (static_cast<unsigned char>(s[cut - 1]) & 0xC0) == 0x80)
    cut--, back++;
  if (cut == from) return e;
  auto lead = static_cast<unsigned char>(s[cut - 1]);
  int need = lead >= 0xF0 && lead <= 0xF4   ? 4
             : lead >= 0xE0 && lead <= 0xEF ? 3
             : lead >= 0xC2 && lead <= 0xDF ? 2
                                            : 0;
  return need > back + 1 ? cut - 1 : e;
}

std::string Clean(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size());
  const char* s = chunk.data();
  const size_t n = chunk.size();
  size_t done = 0;  // chunk[0, done) is in out
  while (done < n) {
    auto esc = static_cast<const char*>(std::memchr(s + done, '\x1b', n - done));
    if (esc == nullptr) break;
    const size_t e = static_cast<size_t>(esc - s);
    const size_t cut = brokenFrom(chunk, done, e);
    appendPlain(out, s + done, cut - done);
    for (size_t k = cut; k < e; k++) out += "\xEF\xBF\xBD";
    size_t len = escapeLength(chunk.substr(e));
    // Cut off by the chunk's end: the rest is the sequence's and goes with it.
    if (len == 0) len = n - e;
    done = e + len;
    const Trace t = escapeTrace(chunk.substr(e, len));
    if (t.kind == Trace::blanks) {
      out.append(t.count, ' ');
    } else if (t.kind == Trace::lineEnd) {
      appendPlain(out, "\n", 1);
    }
  }
  if (done < n) appendPlain(out, s + done, n - done);
  return out;
}

}  // namespace term

}  // namespace brasken
