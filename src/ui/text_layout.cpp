// Measuring, wrapping and fitting text; see text_layout.h.
#include "ui/text_layout.h"

#include <fribidi.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "base/text.h"
#include "platform/system_fonts.h"

namespace brasken {

namespace ui {

double textWidth(Face& f, double k, std::string_view s) {
  return static_cast<double>(widest(f, s)) / hbUnit / k;
}

}  // namespace ui

namespace {

// Where a line may end in para: where the system's rules allow, never inside a grapheme
// cluster; and between two emoji, as Unicode's rules allow today, which the rules of Debian's
// libunibreak and of Uniscribe under Wine are too old to know.
std::vector<size_t> breakOpportunities(std::string_view para) {
  std::vector<size_t> allowed = os::lineBreaks(para);
  std::vector<size_t> clusters = text::graphemeStarts(para);
  std::vector<size_t> out;
  auto cluster = [&](size_t c) {
    return text::codePoints(para.substr(clusters[c], clusters[c + 1] - clusters[c]));
  };
  size_t a = 0;
  for (size_t c = 1; c + 1 < clusters.size(); c++) {
    while (a < allowed.size() && allowed[a] < clusters[c]) a++;
    bool ok = a < allowed.size() && allowed[a] == clusters[c];
    if (!ok) ok = text::emojiCluster(cluster(c - 1)) && text::emojiCluster(cluster(c));
    if (ok) out.push_back(clusters[c]);
  }
  return out;
}

// Runs of blanks become one blank, and none stays at either end.
std::string oneBlank(std::string_view para) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < para.size();) {
    text::Rune r = text::decodeRune(para, i);
    if (text::isSpace(r.r)) {
      blank = true;
    } else {
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out.append(para.substr(i, r.len));
    }
    i += r.len;
  }
  return out;
}

// 1 when the first strong character of s is right to left, 0 when left to right, -1 when s
// has none: the direction that the bidirectional algorithm gives a line.
int firstStrong(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    FriBidiCharType t = fribidi_get_bidi_type(r.r);
    if (FRIBIDI_IS_LETTER(t)) return FRIBIDI_IS_RTL(t) ? 1 : 0;
    i += r.len;
  }
  return -1;
}

}  // namespace

namespace ui {

bool startsRightToLeft(std::string_view s) { return firstStrong(s) == 1; }

std::vector<std::string> wrapText(Face& f, double k, std::string_view s, double w) {
  std::vector<std::string> out;
  std::string_view rest = s;
  for (;;) {
    size_t nl = rest.find('\n');
    std::string para = oneBlank(rest.substr(0, nl));
    std::vector<size_t> breaks = breakOpportunities(para);
    size_t first = out.size();
    breaks.push_back(para.size());
    // Greedy: each line takes pieces up to a break while it fits; a piece wider than w alone
    // (a long word) stays whole on its own line.
    size_t start = 0, end = 0;
    for (size_t b : breaks) {
      std::string_view line = text::trimSpace(std::string_view(para).substr(start, b - start));
      if (end > start && textWidth(f, k, line) > w) {
        out.emplace_back(text::trimSpace(std::string_view(para).substr(start, end - start)));
        start = end;
        while (start < para.size() && para[start] == ' ') start++;
      }
      end = b;
    }
    out.emplace_back(text::trimSpace(std::string_view(para).substr(start)));
    // Each line is drawn as a line of its own: one of a right-to-left paragraph that starts
    // with a Latin word starts with a right-to-left mark, so that it keeps the paragraph's
    // direction.
    if (firstStrong(para) == 1)
      for (size_t i = first; i < out.size(); i++)
        if (firstStrong(out[i]) != 1) out[i].insert(0, "\u200F");
    if (nl == std::string_view::npos) return out;
    rest.remove_prefix(nl + 1);
  }
}

// fit walks n down from L/2 and tries "first n/2 … last n/2" until one fits. Shaping every
// candidate of a long log line costs milliseconds, so candidates are first estimated from the
// advances of the whole string's shaping; one whose estimate is too wide by more than any
// effect of the cut (kerning, a split cluster, shaping context) cannot fit and is skipped
// unmeasured. The result is the same as measuring every candidate.
std::string fitText(Face& f, double k, const std::string& s, double w) {
  // The same test as textWidth(candidate) > w.
  auto tooWide = [&](double adv) { return adv / hbUnit / k > w; };
  // A single line is shaped once: its glyphs serve the estimates below.
  bool oneLine = s.find('\n') == std::string::npos;
  std::optional<Glyphs> whole;
  if (oneLine && !s.empty()) whole = shape(f, s);
  int64_t full = whole ? advance(*whole) : widest(f, s);
  if (!tooWide(static_cast<double>(full))) return s;

  // The units of the cut: grapheme clusters, so that no letter loses its marks and no emoji
  // sequence or flag is split.
  struct Cp {
    size_t at, len;
    bool invalid;
  };
  std::vector<Cp> cps;
  std::vector<uint32_t> cpOfByte(s.size());
  std::vector<size_t> starts = text::graphemeStarts(s);
  for (size_t c = 0; c + 1 < starts.size(); c++) {
    size_t i = starts[c], len = starts[c + 1] - i;
    text::Rune r = text::decodeRune(s, i);
    bool invalid = len == 1 && r.r == 0xFFFD && static_cast<unsigned char>(s[i]) >= 0x80;
    for (size_t b = 0; b < len; b++) cpOfByte[i + b] = static_cast<uint32_t>(cps.size());
    cps.push_back({i, len, invalid});
  }
  size_t L = cps.size();
  int64_t n = static_cast<int64_t>(L / 2);
  if (n <= 4) return s;

  // Each unit's share of the whole line's advance (a glyph cluster's advance goes to the unit
  // of its first byte), as prefix sums.
  std::vector<int64_t> before(L + 1, 0);
  if (whole) {
    for (const GlyphAt& g : *whole) before[cpOfByte[g.cluster] + 1] += g.advance;
    for (size_t i = 0; i < L; i++) before[i + 1] += before[i];
  }
  static const std::string dots = " \u2026 ";
  int64_t dotsW = lineAdvance(f, dots);
  double slack = 4 * f.px * hbUnit;

  auto candidate = [&](size_t half) {
    std::string out;
    auto add = [&](size_t i) {
      if (cps[i].invalid) {
        text::appendRune(out, 0xFFFD);
      } else {
        out.append(s, cps[i].at, cps[i].len);
      }
    };
    for (size_t i = 0; i < half; i++) add(i);
    out += dots;
    for (size_t i = L - half; i < L; i++) add(i);
    return out;
  };

  std::string result;
  size_t made = 0, last = 0;  // the candidate held in result, and the one the loop is on
  double candW = static_cast<double>(full);
  while (n > 4 && tooWide(candW)) {
    size_t half = static_cast<size_t>(n / 2);
    if (half != last) {  // n and n + 1 give the same halves
      last = half;
      double estimate = static_cast<double>(before[half] + dotsW + before[L] - before[L - half]);
      if (oneLine && tooWide(estimate - slack)) {
        candW = std::numeric_limits<double>::infinity();
      } else {
        result = candidate(half);
        made = half;
        candW = static_cast<double>(widest(f, result));
      }
    }
    n--;
  }
  if (made != last) result = candidate(last);
  return result;
}

}  // namespace ui

}  // namespace brasken
