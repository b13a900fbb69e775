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

// An operating-system command: ESC ] up to and including the next BEL.
const RE2& osCommand() {
  static const RE2 re(R"(\x1b\][^\x07]*\x07)", byteOptions());
  return re;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isParam(char c) { return isDigit(c) || c == ';' || c == '?'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool allDigits(std::string_view s) {
  for (char c : s) {
    if (!isDigit(c)) return false;
  }
  return true;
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

// The patterns of terminal output, in the order they are replaced:
//   cursorRight  \x1b\[(\d*)C      becomes as many blanks as it counts
//   toLineStart  \x1b\[\d+;1H      becomes a line feed
//   escapes      \x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\x1b[=>]   is removed
// then CR LF becomes LF. One pass gives the same text as the four replacements one after the
// other: every match of the first two patterns is also a match of `escapes` with the same
// bounds, an operating-system command swallows whatever sequences it spans in either form, and
// no replacement adds a byte that could start or extend a match. So each `escapes` match is
// looked at once and becomes blanks, a line feed or nothing.
//
// Control sequences and the two-byte sequences are recognised by hand: they come every few
// bytes in a coloured build log, and a regular-expression call for each would cost more time
// than the terminal takes to deliver them. The rare, open-ended operating-system command goes
// to RE2.
std::string Clean(std::string_view chunk) {
  std::string out;
  CleanInto(chunk, out);
  return out;
}

namespace {

// The four replacements one after the other, as written. The single pass below gives the same
// text except where a cursor-forward of count 0 vanishes and so joins an ESC before it to what
// follows it, which a later replacement then sees as a sequence; such chunks (rare: a terminal
// does not move by zero) come here.
std::string cleanStepByStep(std::string_view chunk) {
  static const RE2 cursorRight(R"(\x1b\[(\d*)C)", byteOptions());
  static const RE2 toLineStart(R"(\x1b\[\d+;1H)", byteOptions());
  static const RE2 escapes(R"(\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07|\x1b[=>])", byteOptions());
  std::string s;
  re2::StringPiece text(chunk.data(), chunk.size());
  size_t pos = 0;
  re2::StringPiece m[2];
  while (pos <= text.size() && cursorRight.Match(text, pos, text.size(), RE2::UNANCHORED, m, 2)) {
    size_t start = static_cast<size_t>(m[0].data() - text.data());
    s.append(text.data() + pos, start - pos);
    s.append(static_cast<size_t>(blanksFor(std::string_view(m[1].data(), m[1].size()))), ' ');
    pos = start + m[0].size();
  }
  s.append(text.data() + pos, text.size() - pos);
  RE2::GlobalReplace(&s, toLineStart, "\n");
  RE2::GlobalReplace(&s, escapes, "");
  std::string out;
  appendPlain(out, s.data(), s.size());
  return out;
}

}  // namespace

void CleanInto(std::string_view chunk, std::string& out) {
  out.clear();
  out.reserve(chunk.size());
  const char* s = chunk.data();
  const size_t n = chunk.size();
  // An operating-system command needs a BEL after it; past the last BEL none can match, so
  // an unfinished one is not searched for again at every ESC.
  const size_t lastBel = chunk.rfind('\x07');
  size_t done = 0;  // chunk[0, done) is in out
  size_t at = 0;    // where the search for the next ESC goes on
  while (at < n) {
    auto esc = static_cast<const char*>(std::memchr(s + at, '\x1b', n - at));
    if (esc == nullptr) break;
    const size_t e = static_cast<size_t>(esc - s);
    at = e + 1;
    if (e + 1 >= n) break;
    const char kind = s[e + 1];
    size_t len = 0;
    if (kind == '[') {
      size_t j = e + 2;
      while (j < n && isParam(s[j])) j++;
      if (j < n && isLetter(s[j])) len = j + 1 - e;
    } else if (kind == '=' || kind == '>') {
      len = 2;
    } else if (kind == ']' && lastBel != std::string_view::npos && lastBel > e) {
      re2::StringPiece m;
      if (osCommand().Match(re2::StringPiece(s, n), e, n, RE2::ANCHOR_START, &m, 1)) {
        len = m.size();
      }
    }
    if (len == 0) continue;
    appendPlain(out, s + done, e - done);
    done = at = e + len;
    if (kind != '[') continue;
    const std::string_view params(s + e + 2, len - 3);
    const char final = s[e + len - 1];
    if (final == 'C' && allDigits(params)) {
      int64_t blanks = blanksFor(params);
      if (blanks == 0) {
        out = cleanStepByStep(chunk);
        return;
      }
      out.append(static_cast<size_t>(blanks), ' ');
    } else if (final == 'H' && params.size() >= 3 && params.ends_with(";1") &&
               allDigits(params.substr(0, params.size() - 2))) {
      appendPlain(out, "\n", 1);
    }
  }
  appendPlain(out, s + done, n - done);
}

Cmd Command(std::string name, std::vector<std::string> args) {
  Cmd c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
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
