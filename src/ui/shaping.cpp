// Shaping a line: FriBidi's levels, runs of one direction, script and font, HarfBuzz for each
// run, the runs put in display order, and the mono face's columns kept.
#include <fribidi.h>
#include <hb.h>

#include <algorithm>

#include "base/text.h"
#include "ui/shaping.h"

namespace brasken {

namespace {

// One run of a line: bytes [from, to) of one embedding level, script and font.
struct Run {
  size_t from, to;
  FriBidiLevel level;
  hb_script_t script;
  uint32_t font;
};

bool holdsAll(hb_font_t* font, std::u32string_view cluster) {
  hb_codepoint_t glyph;
  for (char32_t c : cluster)
    if (!text::defaultIgnorable(c) && !hb_font_get_nominal_glyph(font, c, &glyph)) return false;
  return true;
}

void shapeRun(Face& f, std::string_view s, const Run& r, bool guess, std::vector<GlyphAt>& out) {
  hb_buffer_t* buf = f.buf.get();
  hb_buffer_clear_contents(buf);
  // The whole line goes in as context, so that a run joins its neighbours where the script
  // joins letters (Arabic across a change of font, say).
  hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), static_cast<unsigned>(r.from),
                     static_cast<int>(r.to - r.from));
  if (guess) {
    hb_buffer_guess_segment_properties(buf);
  } else {
    hb_buffer_set_direction(buf, (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf, r.script);
    hb_buffer_set_language(buf, hb_language_get_default());
  }
  hb_font_t* font = r.font == 0 ? f.hb.get() : ui::sizedOf(f, r.font).hb.get();
  hb_shape(font, buf, nullptr, 0);
  unsigned n = hb_buffer_get_length(buf);
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, nullptr);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
  for (unsigned i = 0; i < n; i++)
    out.push_back(GlyphAt{info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].x_offset,
                          pos[i].y_offset, r.font});
}

// Rule L2 of the bidirectional algorithm on whole runs: from the highest level down to the
// lowest odd one, each stretch of runs at that level or above turns around.
void displayOrder(std::vector<Run>& runs) {
  int top = 0, lowestOdd = 255;
  for (const Run& r : runs) {
    top = std::max(top, static_cast<int>(r.level));
    if (r.level & 1) lowestOdd = std::min(lowestOdd, static_cast<int>(r.level));
  }
  for (int lv = top; lv >= lowestOdd && lv > 0; lv--) {
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].level < lv) {
        i++;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].level >= lv) j++;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                   runs.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
}

// In the mono face, text that another font draws takes whole columns, so that the characters
// after it stay on the grid: a wide character (Chinese, Japanese, Korean, an emoji) two of its
// own, its glyph centred in them (an emoji a little wider than two overhangs them evenly, as
// in a terminal); a stretch of narrower letters (Devanagari, Thai) as many as
// its glyphs need, padded as a whole, since its letters join each other.
void keepColumns(Face& f, std::string_view s, std::vector<GlyphAt>& g) {
  if (f.cell <= 0) return;
  // Each glyph cluster covers the bytes up to the next cluster value in the text.
  std::vector<uint32_t> starts;
  for (const GlyphAt& a : g) starts.push_back(a.cluster);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  auto columnsOf = [&](uint32_t cluster) {
    auto next = std::upper_bound(starts.begin(), starts.end(), cluster);
    size_t end = next == starts.end() ? s.size() : *next;
    std::string_view text = s.substr(cluster, end - cluster);
    std::vector<size_t> graphemes = text::graphemeStarts(text);
    int columns = 0;
    bool wide = false;
    for (size_t c = 0; c + 1 < graphemes.size(); c++) {
      int w = text::clusterColumns(
          text::codePoints(text.substr(graphemes[c], graphemes[c + 1] - graphemes[c])));
      wide = wide || w == 2;
      columns += w;
    }
    return wide ? columns : 0;
  };
  // Pads glyphs [i, j) to `columns` columns, or to as many as they need when it is 0.
  auto pad = [&](size_t i, size_t j, int64_t columns) {
    int64_t natural = 0;
    for (size_t k = i; k < j; k++) natural += g[k].advance;
    int64_t fill = columns > 0 ? columns : (natural + f.cell - 1) / f.cell;
    int64_t extra = fill * f.cell - natural;
    for (size_t k = i; k < j; k++) g[k].dx += static_cast<int32_t>(extra / 2);
    g[j - 1].advance += static_cast<int32_t>(extra);
  };
  size_t stretch = 0;  // where the stretch of narrow letters under way began
  for (size_t i = 0; i < g.size();) {
    size_t j = i + 1;
    while (j < g.size() && g[j].cluster == g[i].cluster) j++;
    // A wide character that no font holds is a box of two columns, as in a terminal.
    int wide = g[i].font != 0 || g[i].id == 0 ? columnsOf(g[i].cluster) : 0;
    bool narrow = g[i].font != 0 && wide == 0;
    if (stretch < i && (!narrow || g[i].font != g[stretch].font)) pad(stretch, i, 0);
    if (!narrow || (stretch < i && g[i].font != g[stretch].font)) stretch = narrow ? i : j;
    if (wide > 0) pad(i, j, wide);
    i = j;
  }
  if (stretch < g.size()) pad(stretch, g.size(), 0);
}

}  // namespace

namespace ui {

namespace {

void shapeInto(Face& f, std::string_view s, std::vector<GlyphAt>& into) {
  std::vector<GlyphAt>* out = &into;
  // ASCII is one left-to-right run that the embedded fonts hold: the common case pays for
  // nothing more.
  bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    shapeRun(f, s, Run{0, s.size(), 0, HB_SCRIPT_COMMON, 0}, true, *out);
    return;
  }

  // The code points, with the byte each starts at; a bad byte is U+FFFD, as HarfBuzz reads it.
  std::vector<FriBidiChar> cps;
  std::vector<size_t> at;
  for (size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    cps.push_back(r.r);
    at.push_back(i);
    i += r.len;
  }
  size_t n = cps.size();
  at.push_back(s.size());

  // The font of each code point: its grapheme cluster's, so that a letter keeps its marks and
  // an emoji sequence stays in the one font that joins it.
  std::vector<uint32_t> fontOf(n, 0);
  std::vector<size_t> clusters = text::graphemeStarts(s);
  std::u32string cluster;
  size_t cp = 0;
  uint32_t lent = 0;
  for (size_t c = 0; c + 1 < clusters.size(); c++) {
    size_t first = cp;
    cluster.clear();
    while (cp < n && at[cp] < clusters[c + 1]) cluster.push_back(cps[cp++]);
    bool emoji = text::emojiCluster(cluster);
    bool held = !emoji && holdsAll(f.hb.get(), cluster);
    if (held) {
      lent = 0;
      continue;
    }
    // A font lent to the cluster before keeps the text after it while it holds it: letters
    // that join each other stay in one run, one design.
    uint32_t font = lent != 0 && !emoji && holdsAll(sizedOf(f, lent).hb.get(), cluster)
                        ? lent
                        : f.system->fontFor(f.kind, cluster, emoji);
    lent = font;
    // An emoji that no colour font holds is drawn by the embedded font where it has one.
    for (size_t k = first; k < cp; k++) fontOf[k] = font;
  }

  // Directions: one paragraph, its direction set by its first strong character.
  std::vector<FriBidiCharType> types(n);
  fribidi_get_bidi_types(cps.data(), static_cast<FriBidiStrIndex>(n), types.data());
  std::vector<FriBidiLevel> levels(n, 0);
  bool rtl = std::any_of(types.begin(), types.end(), [](FriBidiCharType t) {
    return FRIBIDI_IS_RTL(t) || FRIBIDI_IS_ARABIC(t) || FRIBIDI_IS_EXPLICIT(t) ||
           FRIBIDI_IS_ISOLATE(t);
  });
  if (rtl) {
    std::vector<FriBidiBracketType> brackets(n);
    fribidi_get_bracket_types(cps.data(), static_cast<FriBidiStrIndex>(n), types.data(),
                              brackets.data());
    FriBidiParType dir = FRIBIDI_PAR_ON;
    auto len = static_cast<FriBidiStrIndex>(n);
    // Blanks at the line's end go back to the paragraph's level (rule L1) in the second call.
    // Either fails only when memory runs out; the line is then left to right.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &dir,
                                            levels.data()) == 0 ||
        fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), len, 0, dir, levels.data(),
                             nullptr, nullptr) == 0)
      std::fill(levels.begin(), levels.end(), 0);
  }

  // Scripts: a character common to many (a blank, a digit, punctuation) or a mark takes the
  // script of the text before it, or at the line's start of the text after it.
  hb_unicode_funcs_t* ucd = hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(n);
  hb_script_t last = HB_SCRIPT_INVALID;
  for (size_t i = 0; i < n; i++) {
    hb_script_t sc = hb_unicode_script(ucd, cps[i]);
    if (sc == HB_SCRIPT_COMMON || sc == HB_SCRIPT_INHERITED || sc == HB_SCRIPT_UNKNOWN) sc = last;
    scripts[i] = last = sc;
  }
  hb_script_t next = HB_SCRIPT_COMMON;
  for (size_t i = n; i-- > 0;) {
    if (scripts[i] == HB_SCRIPT_INVALID) {
      scripts[i] = next;
    } else {
      next = scripts[i];
    }
  }

  // A grapheme cluster is never split between runs: all of it takes the level of its first
  // character and the first script of its own (a vowel sign after a dotted circle is
  // Devanagari, not the Latin before it).
  cp = 0;
  for (size_t c = 0; c + 1 < clusters.size(); c++) {
    size_t first = cp;
    hb_script_t own = HB_SCRIPT_INVALID;
    for (; cp < n && at[cp] < clusters[c + 1]; cp++) {
      hb_script_t sc = hb_unicode_script(ucd, cps[cp]);
      if (own == HB_SCRIPT_INVALID && sc != HB_SCRIPT_COMMON && sc != HB_SCRIPT_INHERITED &&
          sc != HB_SCRIPT_UNKNOWN)
        own = sc;
    }
    for (size_t k = first; k < cp; k++) {
      levels[k] = levels[first];
      scripts[k] = own == HB_SCRIPT_INVALID ? scripts[first] : own;
    }
  }

  std::vector<Run> runs;
  for (size_t i = 0; i < n; i++) {
    if (!runs.empty() && runs.back().level == levels[i] && runs.back().script == scripts[i] &&
        runs.back().font == fontOf[i]) {
      runs.back().to = at[i + 1];
    } else {
      runs.push_back(Run{at[i], at[i + 1], levels[i], scripts[i], fontOf[i]});
    }
  }
  displayOrder(runs);
  for (const Run& r : runs) shapeRun(f, s, r, false, *out);
  if (f.kind == mono) keepColumns(f, s, *out);
}

}  // namespace

Glyphs::Glyphs() {
  static const auto none = std::make_shared<const std::vector<GlyphAt>>();
  g_ = none;
}

Glyphs shape(Face& f, std::string_view s) {
  // Labels, titles and messages are short; a long line (a build's output, a candidate of fit)
  // is rarely shaped twice the same and would only push them out.
  constexpr size_t keptLength = 160, keptStrings = 512;
  size_t length = 0;  // in code points: a line of Chinese is three bytes a character
  for (char c : s) length += (c & 0xC0) != 0x80;
  bool keep = length <= keptLength;
  if (keep) {
    if (auto it = f.shaped.find(s); it != f.shaped.end()) return Glyphs(it->second);
  }
  auto out = std::make_shared<std::vector<GlyphAt>>();
  shapeInto(f, s, *out);
  if (keep) {
    // Clearing drops the cache's share only: a caller's Glyphs keep theirs.
    if (f.shaped.size() >= keptStrings) f.shaped.clear();
    f.shaped.emplace(std::string(s), out);
  }
  return Glyphs(std::move(out));
}

int64_t advance(const std::vector<GlyphAt>& g) {
  int64_t total = 0;
  for (const GlyphAt& a : g) total += a.advance;
  return total;
}

int64_t lineAdvance(Face& f, std::string_view s) { return s.empty() ? 0 : advance(shape(f, s)); }

int64_t widest(Face& f, std::string_view s) {
  int64_t w = 0;
  for (;;) {
    size_t nl = s.find('\n');
    w = std::max(w, lineAdvance(f, s.substr(0, nl)));
    if (nl == std::string_view::npos) return w;
    s.remove_prefix(nl + 1);
  }
}

}  // namespace ui

}  // namespace brasken
