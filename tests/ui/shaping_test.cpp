// Text in every script: the system's fonts behind the embedded ones, both directions on one
// line, the mono face's columns, and wrapping and fitting that never split a cluster. The test
// machine has the Noto fonts (Debian's fonts-noto-cjk, -core and -color-emoji; under Wine the
// same files in the prefix's Fonts folder).
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "canvas.h"
#include "platform/system_fonts.h"
#include "testutil.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/shaping.h"
#include "ui/text_layout.h"

namespace brasken {

namespace {

// The characters of s in the order its glyphs are drawn, left to right: one per glyph
// cluster, whole clusters as they stand in s.
std::string visualOrder(Face& f, const std::string& s) {
  ui::Glyphs g = ui::shape(f, s);
  std::vector<uint32_t> starts;
  for (const GlyphAt& a : g) starts.push_back(a.cluster);
  std::vector<uint32_t> sorted = starts;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::string out;
  for (size_t i = 0; i < starts.size(); i++) {
    if (i > 0 && starts[i] == starts[i - 1]) continue;
    auto next = std::upper_bound(sorted.begin(), sorted.end(), starts[i]);
    size_t end = next == sorted.end() ? s.size() : *next;
    out += s.substr(starts[i], end - starts[i]);
  }
  return out;
}

// Wine registers no font that has only bitmaps, and Debian's one colour emoji font, Noto Color
// Emoji, is such a font: under Wine no font of the system holds an emoji. Windows has its own
// (Segoe UI Emoji, with outlines).
const char* const noEmojiUnderWine =
    "Wine lists no bitmap-only font, so no emoji font (Noto Color Emoji) under Wine: ";

const char* kindName(int kind) {
  return kind == regular ? "regular" : kind == bold ? "bold" : "mono";
}

// Every sample has a glyph for each of its characters in every face, from the embedded font
// where it holds them and from a font of the system where it does not; an emoji takes a
// colour font.
TEST(Scripts, EverySampleHasItsGlyphsInEveryFace) {
  struct {
    const char* name;
    std::string text;
    bool lent, lentMono;  // drawn with a font of the system, not the embedded one
    bool colour;
  } samples[] = {
      {"Chinese", "缺少工具：编译失败", true, true, false},
      {"Japanese", "ゲームフォルダ／田中", true, true, false},
      {"Korean", "게임 폴더를 찾을 수 없습니다", true, true, false},
      {"Devanagari", "हिन्दी में संदेश", true, true, false},
      {"Thai", "ภาษาไทยสำหรับทดสอบ", true, true, false},
      {"Arabic", "مجلد اللعبة", false, false, false},  // DejaVu has Arabic
      {"Hebrew", "תיקיית המשחק", false, true, false},  // not in DejaVu Sans Mono
      {"emoji", "👍🏽 👨‍👩‍👧 🇯🇵 ❤️", true, true, true},
      {"marks", "e\u0301 n\u0303 a\u0308", false, false, false},
  };
  Fonts fonts;
  ASSERT_TRUE(fonts.load());
  std::vector<std::string> notHere;
  for (const auto& s : samples) {
    if (s.colour && underWine()) {
      notHere.push_back(s.name);
      continue;
    }
    for (int kind : {regular, bold, mono}) {
      Face& f = fonts.face(15, kind);
      ui::Glyphs g = ui::shape(f, s.text);
      ASSERT_FALSE(g.empty());
      bool lent = false, colour = false;
      for (const GlyphAt& a : g) {
        EXPECT_NE(a.id, 0u) << s.name << " in " << kindName(kind) << ": a missing glyph at byte "
                            << a.cluster << " (is the system's font for it installed?)";
        if (a.font != 0 && !text::isSpace(text::decodeRune(s.text, a.cluster).r)) {
          lent = true;
          colour = colour || FT_HAS_COLOR(f.system->source(a.font).ft.get());
        }
      }
      EXPECT_EQ(lent, kind == mono ? s.lentMono : s.lent) << s.name << " in " << kindName(kind);
      EXPECT_EQ(colour, s.colour) << s.name << " in " << kindName(kind);
    }
  }
  // Each cluster asks the system once: the answers are kept.
  Face& f = fonts.face(15, regular);
  uint32_t first = ui::shape(f, "缺")[0].font;
  EXPECT_EQ(f.system->fontFor(regular, U"缺", false), first);
  if (!notHere.empty()) GTEST_SKIP() << noEmojiUnderWine << text::joinText(notHere, ", ");
}

TEST(Shaping, GlyphsOutliveTheCache) {
  // Kept glyphs stay as they were while far more strings than the cache keeps, short and
  // long, are shaped after them.
  Fonts fonts;
  ASSERT_TRUE(fonts.load());
  Face& f = fonts.face(15, regular);
  std::string longLine(200, 'w');
  ui::Glyphs kept = ui::shape(f, "Marrow Vale"), keptLong = ui::shape(f, longLine);
  std::vector<GlyphAt> was = kept.all(), wasLong = keptLong.all();
  for (int i = 0; i < 2000; i++) {
    ui::shape(f, "label " + std::to_string(i));
    ui::shape(f, longLine + std::to_string(i));
  }
  ASSERT_EQ(kept.size(), was.size());
  ASSERT_EQ(keptLong.size(), wasLong.size());
  for (size_t i = 0; i < was.size(); i++) EXPECT_EQ(kept[i].id, was[i].id);
  for (size_t i = 0; i < wasLong.size(); i++) EXPECT_EQ(keptLong[i].advance, wasLong[i].advance);
}

// Lines in both directions, as drawn from left to right: a right-to-left line keeps its Latin
// words and numbers in reading order, and a left-to-right line its Hebrew words.
TEST(Bidi, VisualOrderTable) {
  struct {
    std::string logical, visual;
  } cases[] = {
      {"hello world", "hello world"},
      {"hello אבג world", "hello גבא world"},
      {"אבג hello world", "hello world גבא"},
      {"אבג 123 דהו", "והד 123 גבא"},
      {"עברית: שלום", "םולש :תירבע"},
      {"/home/user/אבג/game", "/home/user/גבא/game"},
      {"C:\\Users\\דוד\\Games", "C:\\Users\\דוד\\Games"},  // Latin first: a left-to-right line
      {"מחר ב-10 AM", "AM 10-ב רחמ"},
      {"١٢٣ ٤٥٦", "٤٥٦ ١٢٣"},  // Arabic digits alone make a right-to-left line
  };
  Fonts fonts;
  ASSERT_TRUE(fonts.load());
  for (int kind : {regular, mono}) {
    Face& f = fonts.face(15, kind);
    for (const auto& c : cases)
      EXPECT_EQ(visualOrder(f, c.logical), c.visual) << c.logical << " in " << kindName(kind);
  }
  // A vowel sign after a dotted circle is one cluster with it, shaped as Devanagari in one
  // run: no second dotted circle is drawn.
  for (int kind : {regular, mono}) {
    ui::Glyphs g = ui::shape(fonts.face(15, kind), "x \u25CC\u093F");
    EXPECT_EQ(g.size(), 4u) << kindName(kind);
  }
  // Arabic joins its letters across the line: the right-to-left word comes right of the Latin
  // ones, and its first letter (logically) is the right-most glyph.
  Face& f = fonts.face(15, regular);
  const std::string arabic = "عربى hello";
  ui::Glyphs g = ui::shape(f, arabic);
  EXPECT_EQ(g.back().cluster, 0u);
  EXPECT_EQ(arabic.substr(g.front().cluster, 5), "hello");
}

// The mono face keeps its grid: a wide character takes two columns, a stretch of narrower
// letters that another font draws whole columns, and what follows stays on the grid.
TEST(Scripts, MonoKeepsColumns) {
  Fonts fonts;
  ASSERT_TRUE(fonts.load());
  Face& f = fonts.face(13, mono);
  int64_t cell = f.cell;
  ASSERT_GT(cell, 0);
  struct {
    std::string text;
    int columns;  // -1: some whole number of them
  } cases[] = {
      {"ab", 2},        {"ab中文cd", 8},    {"ゲーム", 6},
      {"한국어 ok", 9}, {"x👍y", 4},         {"x👨‍👩‍👧y", 4},
      {"हिन्दी में", -1},  {"ภาษาไทย ok", -1},
  };
  for (const auto& c : cases) {
    int64_t w = ui::advance(ui::shape(f, c.text));
    if (c.columns >= 0) {
      EXPECT_EQ(w, c.columns * cell) << c.text;
    } else {
      EXPECT_EQ(w % cell, 0) << c.text;
    }
  }
}

// An emoji is drawn in its own colours, whatever the text's colour; other text in the ink.
TEST(Scripts, EmojiKeepsItsColours) {
  if (underWine()) GTEST_SKIP() << noEmojiUnderWine << "the thumb is a box";
  auto a = makePainter(2);
  Canvas c(2);
  paintOn(*a, c, [&] { a->text("👍 中文 ok", 40, 40, 20, regular, ink); });
  int coloured = 0;
  for (int y = 80; y < 130; y++)
    for (int x = 80; x < 140; x++) {
      Colour p = c.px(x, y);
      coloured += std::abs(p.r - p.b) > 60;
    }
  EXPECT_GT(coloured, 50) << "the thumb is not drawn in colour";
  // The Chinese characters have ink of the text's colour.
  EXPECT_GT(
      c.count(40 + a->width("👍 ", 20, regular), 40, 40 + a->width("👍 中文", 20, regular), 65, ink),
      0);
}

// Unicode's line breaks: between Chinese characters, where Thai words end, between emoji, and
// never inside a grapheme cluster.
TEST(Wrap, ScriptsWithoutSpaces) {
  auto a = makePainter();
  auto check = [&](const std::string& text, double w, const std::vector<std::string>& allowed) {
    std::vector<std::string> lines = a->wrap(text, 15, regular, w);
    std::string joined;
    for (const auto& l : lines) {
      joined += l;
      EXPECT_FALSE(l.empty()) << text;
      // A line wider than w is one piece that cannot break.
      if (a->width(l, 15, regular) > w + 0.01) {
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), l), allowed.end()) << l;
      }
    }
    EXPECT_EQ(joined, text);
    return lines;
  };
  double han = a->width("缺少工", 15, regular);
  EXPECT_EQ(check("缺少工具缺少工具", han, {}),
            (std::vector<std::string>{"缺少工", "具缺少", "工具"}));
  // Thai breaks only between its words: ภาษา ไทย สำหรับ ทดสอบ.
  const std::vector<std::string> words = {"ภาษา", "ไทย", "สำหรับ", "ทดสอบ"};
  // Under Wine, Uniscribe has no Thai dictionary: Thai breaks only at blanks there.
  bool thai = !underWine();
  for (double w : {1.0, a->width("ภาษาไทย", 15, regular), 200.0}) {
    if (!thai) break;
    for (const auto& line : check("ภาษาไทยสำหรับทดสอบ", w, words)) {
      // Each line is whole words.
      std::string rest = line;
      for (const auto& word : words)
        if (rest.starts_with(word)) rest = rest.substr(word.size());
      for (const auto& word : words)
        if (rest.starts_with(word)) rest = rest.substr(word.size());
      EXPECT_EQ(rest, "") << line << " at " << w;
    }
  }
  if (thai) {
    EXPECT_EQ(a->wrap("ภาษาไทยสำหรับทดสอบ", 15, regular, 1).size(), 4u);
  }
  // Emoji sequences: one family per line at the narrowest, never a half.
  const std::string family = "👨‍👩‍👧", flag = "🇯🇵", waved = "👋🏽";
  EXPECT_EQ(check(family + family + family, 1, {family}),
            (std::vector<std::string>{family, family, family}));
  EXPECT_EQ(check(flag + waved + flag, 1, {flag, waved}),
            (std::vector<std::string>{flag, waved, flag}));
  // A right-to-left paragraph keeps its direction on a line that starts with a Latin word.
  std::vector<std::string> rtl = a->wrap("אבג דהו hello world שלום", 15, regular, 1);
  ASSERT_EQ(rtl.size(), 5u);
  EXPECT_EQ(rtl[2], "\u200Fhello");
  Fonts fonts;
  ASSERT_TRUE(fonts.load());
  EXPECT_EQ(visualOrder(fonts.face(15, regular), "\u200Fworld שלום"), "םולש world\u200F");
  // Characters that Debian's libunibreak cannot take (it stops on an assertion) wrap like any,
  // and so do bad bytes that it would read as them.
  for (std::string bad : {"x\xEF?? y", "\xF0\x9F\x87\xF0\x9F\x87\xB5 a", "\xEF\xBF? z"})
    EXPECT_EQ(a->wrap(bad, 15, regular, 500).size(), 1u);
  EXPECT_EQ(a->wrap("x\uFFFF y " + flag, 15, regular, 500),
            (std::vector<std::string>{"x\uFFFF y " + flag}));
  // Marks stay with their letter when a word is cut nowhere else.
  EXPECT_EQ(a->wrap("e\u0301e\u0301 n\u0303", 15, regular, 1),
            (std::vector<std::string>{"e\u0301e\u0301", "n\u0303"}));
  if (!thai) GTEST_SKIP() << "Wine's Uniscribe has no Thai dictionary: Thai breaks at blanks only";
}

// Fitting cuts Chinese and Thai between clusters: a Thai letter keeps its marks above and
// below.
TEST(Fit, ScriptsWithoutSpaces) {
  auto a = makePainter();
  const std::string thai = "ที่นี่ที่นี่ที่นี่ที่นี่ที่นี่ที่นี่";  // clusters ที่ and นี่
  std::string got = a->fit(thai, 14, regular, 1);
  EXPECT_EQ(got, "ที่นี่ \u2026 ที่นี่");
  std::string han = "一二三四五六七八九十一二三四五六七八九十";
  got = a->fit(han, 14, regular, 100);
  EXPECT_LE(a->width(got, 14, regular), 100);
  EXPECT_TRUE(got.starts_with("一二")) << got;
  EXPECT_TRUE(got.ends_with("九十")) << got;
}

}  // namespace

}  // namespace brasken
