// The cleaner of terminal output, and the quoting of Windows command lines; both portable.
#include "term.h"

#include <re2/re2.h>

#include <cstdint>
#include <cstring>

#include "winquote.h"

namespace term {

namespace {

// Latin-1 makes every byte one character, so bytes that are not valid UTF-8 match classes such
// as [^\x07] and pass through untouched.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

struct Patterns {
  RE2 cursorRight{R"(\x1b\[(\d*)C)", byteOptions()};
  RE2 toLineStart{R"(\x1b\[\d+;1H)", byteOptions()};
  RE2 escapes{R"(\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\x1b[=>])", byteOptions()};
};

const Patterns& patterns() {
  static const Patterns p;
  return p;
}

// A terminal never moves the cursor past its right margin; holding counts to the console's
// width also keeps a hostile count from turning a few bytes into gigabytes of blanks.
constexpr int64_t maxBlanks = 250;

// Blanks for a cursor-forward count: empty or beyond int64 gives one, 0 gives none.
int64_t blanksFor(re2::StringPiece digits) {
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

// One pass that gives the same text as the four replacements applied one after the other:
// every match of the first two patterns is also a match of `escapes` with the same bounds, an
// operating-system command swallows whatever sequences it spans in either form, and no
// replacement adds a byte that could start or extend a match. So each `escapes` match is
// looked at once and becomes blanks, a line feed or nothing.
std::string Clean(std::string_view chunk) {
  const Patterns& p = patterns();
  std::string out;
  out.reserve(chunk.size());
  const char* s = chunk.data();
  const size_t n = chunk.size();
  // An operating-system command needs a BEL after it; past the last BEL none can match, so
  // an unfinished one is not searched for again at every ESC.
  const size_t lastBel = chunk.rfind('\x07');
  const re2::StringPiece text(s, n);
  size_t done = 0;  // chunk[0, done) is in out
  size_t at = 0;    // where the search for the next ESC goes on
  while (at < n) {
    auto esc = static_cast<const char*>(std::memchr(s + at, '\x1b', n - at));
    if (esc == nullptr) break;
    const size_t e = static_cast<size_t>(esc - s);
    at = e + 1;
    if (e + 1 >= n) break;
    const char kind = s[e + 1];
    if (kind != '[' && kind != '=' && kind != '>' &&
        !(kind == ']' && lastBel != std::string_view::npos && lastBel > e)) {
      continue;
    }
    re2::StringPiece m;
    if (!p.escapes.Match(text, e, n, RE2::ANCHOR_START, &m, 1)) continue;
    appendPlain(out, s + done, e - done);
    done = at = e + m.size();
    re2::StringPiece digits;
    if (m[m.size() - 1] == 'C' && RE2::FullMatch(m, p.cursorRight, &digits)) {
      out.append(static_cast<size_t>(blanksFor(digits)), ' ');
    } else if (m[m.size() - 1] == 'H' && RE2::FullMatch(m, p.toLineStart)) {
      appendPlain(out, "\n", 1);
    }
  }
  appendPlain(out, s + done, n - done);
  return out;
}

std::string quoteWindowsArgs(std::string_view program, const std::vector<std::string>& args) {
  std::string line;
  bool enclose = program.empty();
  for (unsigned char c : program) {
    if (c == ' ' || c < 0x20 || c == 0x7f) enclose = true;
  }
  if (enclose) line += '"';
  line += program;
  if (enclose) line += '"';
  for (const std::string& a : args) {
    line += ' ';
    if (a.empty()) {
      line += "\"\"";
      continue;
    }
    if (a.find_first_of(" \t\"\\") == std::string::npos) {
      line += a;
      continue;
    }
    const bool quote = a.find_first_of(" \t") != std::string::npos;
    if (quote) line += '"';
    size_t slashes = 0;  // backslashes just written
    for (char c : a) {
      if (c == '\\') {
        slashes++;
      } else if (c == '"') {
        line.append(slashes + 1, '\\');
        slashes = 0;
      } else {
        slashes = 0;
      }
      line += c;
    }
    if (quote) {
      line.append(slashes, '\\');
      line += '"';
    }
  }
  return line;
}

}  // namespace term
