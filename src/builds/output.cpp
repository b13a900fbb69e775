// The setup's output taken in; see output.h.
#include "builds/output.h"

#include <re2/re2.h>

#include <cstring>

#include "base/text.h"
#include "builds/byte_scan.h"
#include "builds/escapes.h"

namespace brasken {

const char* const stopMarker = "Setup stopped:";

namespace {

// A progress line: "[3/11] Building the tools". Lines are matched trimmed, so the text after
// the blanks begins with something that is not a blank, and (\S.*) takes exactly the lines and
// the text that (.+) would. Written so, the pattern has one way through, which RE2 follows in
// one pass when it hands out the parts: four times as fast as with (.+), which a blank could
// begin.
const RE2 stepRe(R"(^\[(\d+)/(\d+)\]\s*(\S.*)$)");

// Whether a trimmed line has the shape that the progress pattern takes: "[", digits, "/",
// digits, "]" and something after. The pattern, not this, reads the line.
bool stepShaped(std::string_view t) {
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') i++;
    return i > from;
  };
  if (t.empty() || t[0] != '[') return false;
  i = 1;
  if (!digits() || i >= t.size() || t[i] != '/') return false;
  i++;
  if (!digits() || i >= t.size() || t[i] != ']') return false;
  return i + 1 < t.size();
}

// An unfinished line longer than this keeps its beginning only: the screen shows one line,
// and memory stays bounded whatever the setup prints without a line end. The build log keeps
// everything.
constexpr size_t maxLine = 16384;
constexpr size_t maxLines = 5000;

int64_t readCount(std::string_view digits) {
  int64_t v = 0;
  for (char c : digits) {
    if (v > (INT64_MAX - (c - '0')) / 10) return INT64_MAX;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Output held back for the next chunk is at most this long; past it, it is passed on as it is,
// so that memory and time stay bounded whatever the setup prints. An escape sequence that has
// not ended is the exception: it is held back in a short form that ends and leaves the same
// as the whole would (compactSequence).
constexpr size_t maxHeld = 4096;

bool within(char c, unsigned lo, unsigned hi) {
  auto u = static_cast<unsigned char>(c);
  return u >= lo && u <= hi;
}

bool allDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The parameters of an unfinished control sequence in a short form that decides what any
// continuation gives as the whole would (escapeTrace reads them for a cursor-forward count and
// a move to column 1): all digits keep their value (no leading zeros; past 19 digits any
// count overflows alike); "<digits>;<digits>" keeps whether the second part is "1" so far; any
// other shape leaves nothing whatever follows.
std::string compactParams(std::string_view p) {
  if (allDigits(p)) {
    size_t nz = p.find_first_not_of('0');
    std::string_view v =
        nz == std::string_view::npos ? p.substr(0, std::min<size_t>(p.size(), 1)) : p.substr(nz);
    return v.size() > 19 ? std::string(20, '9') : std::string(v);
  }
  size_t semi = p.find(';');
  if (semi == std::string_view::npos) return "?";
  std::string_view d = p.substr(0, semi), rest = p.substr(semi + 1);
  if (!d.empty() && allDigits(d) && allDigits(rest))
    return rest.empty() ? "0;" : rest == "1" ? "0;1" : "0;11";
  return "?";
}

}  // namespace

namespace builds {

std::string compactSequence(std::string_view seq) {
  if (seq.size() < 3) return std::string(seq);
  const char kind = seq[1];
  if (kind == '[') {
    size_t i = 2;
    while (i < seq.size() && within(seq[i], 0x30, 0x3f)) i++;
    // Intermediate bytes after the parameters: nothing but their end matters any more.
    if (i < seq.size()) return std::string("\x1b[") + seq[i];
    return "\x1b[" + compactParams(seq.substr(2));
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // A string command's payload decides nothing; an ESC at its end may begin its terminator.
    std::string out = {'\x1b', kind};
    if (seq.back() == '\x1b') out += '\x1b';
    return out;
  }
  // Intermediate bytes of a short escape: one stands for them all.
  return std::string(seq.substr(0, 2));
}

}  // namespace builds

namespace {

// Whether s[from, to) holds only complete escape sequences that leave no trace once gone
// (cursor moves that become blanks or a line end do not count).
bool onlyVanishing(std::string_view s, size_t from, size_t to) {
  for (size_t i = from; i < to;) {
    if (s[i] != '\x1b') return false;
    // Judged on all that follows: a string command ends at the next ESC, which may be the one
    // held back at `to`. One that runs on past `to` goes whole, whatever comes.
    size_t len = term::escapeLength(std::string_view(s).substr(i));
    if (len == 0 || i + len > to) return true;
    if (term::escapeTrace(s.substr(i, len)).kind != term::Trace::nothing) return false;
    i += len;
  }
  return true;
}

}  // namespace

namespace builds {

std::string takeWhole(std::string& carry, std::string_view chunk) {
  std::string buf;
  return std::string(takeWhole(carry, chunk, buf));
}

std::string_view takeWhole(std::string& carry, std::string_view chunk, std::string& buf) {
  // Most chunks follow one that ended whole: they are passed on where they lie, with no copy.
  std::string_view s = chunk;
  if (!carry.empty()) {
    buf.assign(carry);
    buf.append(chunk);
    s = buf;
  }
  carry.clear();
  size_t keep = s.size();
  // Nothing before the last line feed is held back: no sequence goes on past a line feed, and
  // a CR followed by one has its line end. Only the end of the last line is searched.
  size_t lf = scan::lastByte(s, '\n', 0, s.size());
  size_t from = lf == std::string_view::npos ? 0 : lf + 1;
  // An escape sequence that has not ended yet: only the last ESC can begin one, as every
  // sequence ends at the next ESC at the latest.
  size_t esc = scan::lastByte(s, '\x1b', from, s.size());
  bool unfinished = esc != std::string::npos && term::escapeLength(s.substr(esc)) == 0;
  if (unfinished) keep = esc;
  // A CR whose LF may follow in the next chunk, also when sequences that vanish stand between.
  // A CR inside a string command (a title) is the command's, which swallows it: the last CR
  // outside one counts.
  if (keep > 0) {
    size_t cr = scan::lastByte(s, '\r', from, keep);
    while (cr != std::string::npos && cr > 0 && s.size() - cr <= maxHeld) {
      size_t e = scan::lastByte(s, '\x1b', from, cr);
      if (e == std::string::npos || e + 1 >= s.size() || s[e + 1] == 0 ||
          !std::strchr("]PX^_", s[e + 1]))
        break;
      size_t len = term::escapeLength(s.substr(e, keep - e));
      if (len != 0 && e + len <= cr) break;
      cr = scan::lastByte(s, '\r', from, e);
    }
    if (cr != std::string::npos && s.size() - cr <= maxHeld && onlyVanishing(s, cr + 1, keep))
      keep = cr;
  }
  // A UTF-8 character cut in two, as the chunk's end breaks it off.
  if (keep == s.size()) keep = term::brokenFrom(s, 0, s.size());
  std::string_view held = s.substr(keep);
  if (unfinished && keep == esc && held.size() > maxHeld) {
    carry = compactSequence(held);
  } else {
    carry.assign(held);
  }
  return s.substr(0, keep);
}

}  // namespace builds

void Output::out(std::string_view s, std::string* log) {
  // The log gets the text as the cleaner gives it, with every CR a line end (a CR LF one), so
  // that every redraw of a line stays. Plain text goes over in runs, from logFrom up to the
  // next byte that changes; a CR waits until it is known whether an LF follows.
  size_t logFrom = 0;
  bool logCR = false;
  auto logText = [&](const char* p, size_t n) {
    if (log == nullptr || n == 0) return;
    if (logCR && p[0] != '\n') log->push_back('\n');
    logCR = false;
    log->append(p, n);
  };
  auto logUpTo = [&](size_t to) {
    logText(s.data() + logFrom, to - logFrom);
    logFrom = to;
  };

  std::string* cur = &lines.back();
  // A line can hold the failure marker only if the chunk does, or the line began in an
  // earlier chunk, or something that takes bytes away (an escape sequence, a backspace, a
  // control that shows nothing) came within it: otherwise the search of every line is spared.
  bool mayHoldMarker = s.find(stopMarker) != std::string_view::npos;
  bool touched = true;
  bool stepSeen = false;
  auto finishLine = [&] {
    if ((mayHoldMarker || touched) && cur->find(stopMarker) != std::string::npos) lastStop = *cur;
    touched = false;
    // Only the chunk's last progress line shows, so the pattern runs once a chunk, on the
    // last line that has a progress line's shape (a ninja build prints nothing else).
    auto lead = cur->empty() ? 0 : static_cast<unsigned char>(cur->front());
    if ((lead == '[' || lead == ' ' || lead >= 0x80) && stepShaped(text::trimSpace(*cur))) {
      stepLine_.assign(*cur);
      stepSeen = true;
    }
    // Past the cap the oldest line's storage is reused for the new one, so that a long
    // build costs no allocation per line.
    cur = lines.size() >= maxLines ? &lines.rotate() : &lines.emplace_back();
  };
  // Text that shows: a CR before it starts the line anew, as on a terminal.
  auto startShowing = [&] {
    if (crPending_) {
      cur->clear();
      crPending_ = false;
    }
  };
  size_t seqEnd = 0;  // where the last escape sequence ended
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\n') {
      crPending_ = false;
      finishLine();
      i++;
      continue;
    }
    if (c == '\r') {
      // Back to the line's start: what comes next writes the line anew. A line end that
      // comes first keeps the line ("text\r\r\n", as a terminal echoes "\r\n").
      logUpTo(i);
      if (log != nullptr && logCR) log->push_back('\n');
      logCR = true;
      logFrom = i + 1;
      crPending_ = true;
      i++;
      continue;
    }
    if (c == 0x1b) {
      // An escape sequence goes; a cursor move may leave blanks or end the line. A character
      // that it breaks off has shown one replacement character per byte on screen already.
      touched = true;
      size_t cut = term::brokenFrom(s, seqEnd, i);
      logUpTo(cut);
      for (size_t k = cut; k < i; k++) logText("\xEF\xBF\xBD", 3);
      size_t len = term::escapeLength(s.substr(i));
      // Cut off by the chunk's end: the rest is the sequence's and goes with it.
      if (len == 0) len = s.size() - i;
      term::Trace t = term::escapeTrace(s.substr(i, len));
      i += len;
      seqEnd = logFrom = i;
      if (t.kind == term::Trace::lineEnd) {
        logText("\n", 1);
        crPending_ = false;
        finishLine();
      } else if (t.kind == term::Trace::blanks) {
        static const std::string blanks(256, ' ');
        for (size_t left = t.count; left > 0;) {
          size_t n = std::min(left, blanks.size());
          logText(blanks.data(), n);
          left -= n;
        }
        startShowing();
        if (cur->size() < maxLine) cur->append(std::min(t.count, maxLine - cur->size()), ' ');
      }
      continue;
    }
    if (c < 0x20 && c != '\t' && c != '\b') {
      // BEL, SO, SI and the other controls show nothing.
      touched = true;
      i++;
      continue;
    }
    startShowing();
    if (c == '\t') {
      if (cur->size() < maxLine) cur->append("    ");
      i++;
      continue;
    }
    if (c == '\b') {
      touched = true;
      // Back one character: it goes, and what follows takes its place, so that a spinner
      // ("|\b/\b-") shows its latest state as a terminal does.
      while (!cur->empty() && (static_cast<unsigned char>(cur->back()) & 0xC0) == 0x80)
        cur->pop_back();
      if (!cur->empty()) cur->pop_back();
      i++;
      continue;
    }
    if (c == 0x7f) {
      touched = true;
      i++;
      continue;
    }
    if (c >= 0x80) {
      text::Rune r = text::decodeRune(s, i);
      if (cur->size() < maxLine) {
        if (r.r == 0xFFFD && r.len == 1)
          text::appendRune(*cur, 0xFFFD);
        else
          cur->append(s.substr(i, r.len));
      }
      i += r.len;
      continue;
    }
    // A run of plain ASCII goes in at once.
    size_t e = i + 1 + scan::plainRun(s.data() + i + 1, s.size() - i - 1);
    if (cur->size() < maxLine) cur->append(s.data() + i, std::min(e - i, maxLine - cur->size()));
    i = e;
  }
  while (lines.size() > maxLines) lines.pop_front();
  if (stepSeen) {
    std::string_view trimmed = text::trimSpace(stepLine_);
    re2::StringPiece a, b, rest;
    if (RE2::FullMatch(re2::StringPiece(trimmed.data(), trimmed.size()), stepRe, &a, &b, &rest)) {
      step = readCount(std::string_view(a.data(), a.size()));
      steps = readCount(std::string_view(b.data(), b.size()));
      stepText.assign(rest.data(), rest.size());
    }
  }
  logUpTo(s.size());
  if (log != nullptr && logCR) log->push_back('\n');
}

bool Output::lineUnderWayAsks() const {
  std::string_view l = text::trimSpace(lines.back());
  if (l.empty()) return false;
  re2::StringPiece a, b, rest;
  return !(stepShaped(l) &&
           RE2::FullMatch(re2::StringPiece(l.data(), l.size()), stepRe, &a, &b, &rest));
}

void Output::take(std::string_view chunk, std::string* log) {
  std::string_view whole = builds::takeWhole(carry_, chunk, whole_);
  if (!whole.empty()) out(whole, log);
}

void Output::takeRest(std::string* log) {
  if (carry_.empty()) return;
  std::string rest = std::move(carry_);
  carry_.clear();
  out(rest, log);
}

std::string Output::stopReason() const {
  auto after = [](const std::string& line) -> std::string {
    size_t k = line.find(stopMarker);
    if (k == std::string::npos) return "";
    return std::string(text::trimSpace(std::string_view(line).substr(k + std::strlen(stopMarker))));
  };
  // The line under way first: a setup may end on the marker's line without a line end.
  if (!lines.empty() && lines.back().find(stopMarker) != std::string::npos)
    return after(lines.back());
  return after(lastStop);
}

void Feed::take(std::string_view chunk) {
  {
    std::lock_guard l(mu);
    log.gather([&](std::string* g) { out.take(chunk, g); });
    changes++;
  }
  log.keepUp();
}

void Feed::takeRest() {
  {
    std::lock_guard l(mu);
    log.gather([&](std::string* g) { out.takeRest(g); });
    changes++;
  }
  log.keepUp();
}

void Feed::say(std::string_view text) {
  {
    std::lock_guard l(mu);
    log.gather([&](std::string* g) { out.out(text, g); });
    changes++;
  }
  log.keepUp();
}

}  // namespace brasken
