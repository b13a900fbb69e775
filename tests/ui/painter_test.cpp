// The painter's shapes, text and buttons and the faces behind them, drawn into an image
// without a window and checked by colours at known points, ink boxes and the registered hit
// rectangles.
#include <cairo.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "canvas.h"
#include "ui/fonts.h"
#include "ui/painter.h"

namespace brasken {

namespace {

#define EXPECT_COLOUR(got, want) EXPECT_EQ(hexa(got), hexa(want))

// ---------------------------------------------------------------------------------------------
// Colours

TEST(Lighten, Table) {
  struct {
    Colour in;
    int d;
    Colour want;
  } cases[] = {
      {ui::rgb(0xd0342c), 24, ui::rgb(0xe84c44)},    {edge, 24, ui::rgb(0x42495a)},
      {ui::rgb(0xe8f0ff), 24, ui::rgb(0xffffff)},     // 232 and more clamp at 255
      {ui::rgb(0x0a0b0c), -20, ui::rgb(0x000000)},    // and the other way at 0
      {Colour{1, 2, 3, 0}, 0, Colour{1, 2, 3, 255}},  // always opaque
  };
  for (const auto& c : cases) EXPECT_COLOUR(ui::lighten(c.in, c.d), c.want);
}

TEST(Accent, Table) {
  struct Case {
    const char* text;
    bool ok;
    Colour c;
  };
  const Case cases[] = {
      {"#3c9a2e", true, {0x3c, 0x9a, 0x2e, 255}},
      {"3c9a2e", true, {0x3c, 0x9a, 0x2e, 255}},
      {"#fff", true, {0, 0x0f, 0xff, 255}},
      {"#ff112233", true, {0x11, 0x22, 0x33, 255}},
      {"#FFaa00", true, {0xff, 0xaa, 0, 255}},
      {"", false, {}},
      {"#", false, {}},
      {"#12345g", false, {}},
      {"0x123456", false, {}},
      {"#1ff112233", false, {}},
      {"-123", false, {}},
      {"##123456", false, {}},
  };
  for (const auto& c : cases) {
    auto got = ui::parseAccent(c.text);
    ASSERT_EQ(got.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*got, c.c) << c.text;
    }
  }
  EXPECT_EQ(ui::rgb(0xff123456), (Colour{0x12, 0x34, 0x56, 255}));
}

// ---------------------------------------------------------------------------------------------
// Faces and text

TEST(Face, CacheKeyIsQuarterPixelSizeAndKind) {
  Fonts fonts;
  ASSERT_TRUE(fonts.load());
  Face* f12 = &fonts.face(12, regular);
  EXPECT_EQ(&fonts.face(12.1, regular), f12);  // 48.4 and 48 quarter pixels
  EXPECT_DOUBLE_EQ(f12->px, 12);
  EXPECT_NE(&fonts.face(12.25, regular), f12);
  EXPECT_NE(&fonts.face(12, bold), f12);
  EXPECT_EQ(fonts.faces().size(), 3u);

  // A face first made at the larger of two sizes keeps that pixel size.
  Fonts other;
  ASSERT_TRUE(other.load());
  EXPECT_DOUBLE_EQ(other.face(12.2, mono).px, 12.2);
  EXPECT_DOUBLE_EQ(other.face(12.0, mono).px, 12.2);

  // The painter asks for its sizes in device pixels: at scale 2, a 12-unit text is 24 pixels.
  auto p = makePainter(2);
  (void)p->width("x", 12, regular);
  ASSERT_EQ(p->fonts.faces().size(), 1u);
  EXPECT_DOUBLE_EQ(p->fonts.faces().begin()->second->px, 24);
}

// Widths are HarfBuzz's advances; Cairo, with unhinted metrics, must agree, or text drawn
// after a measured string would not line up.
TEST(Text, WidthIsTheAdvanceCairoDraws) {
  for (double k : {1.0, 1.5, 2.0}) {
    auto a = makePainter(k);
    for (int kind : {regular, bold, mono}) {
      const std::string s = "0123456789 mmm";
      double w = a->width(s, 15, kind);
      cairo_text_extents_t ext;
      cairo_scaled_font_text_extents(a->fonts.face(15 * k, kind).scaled.get(), s.c_str(), &ext);
      EXPECT_NEAR(w, ext.x_advance / k, 0.05) << "kind " << kind << " k " << k;
    }
    // Logical widths do not depend on the scale, beyond rounding.
    EXPECT_NEAR(a->width("Build my brasken", 18, bold),
                makePainter(1)->width("Build my brasken", 18, bold), 0.1);
  }
  auto a = makePainter();
  EXPECT_EQ(a->width("", 14, regular), 0);
  EXPECT_DOUBLE_EQ(a->width("ab\nwider line\nc", 14, regular), a->width("wider line", 14, regular));
  EXPECT_GT(a->width("AV", 40, regular), 0);
}

// The line box's top-left is (x, y): ink starts at x (never left of it), ends where width
// says, and sits between y and one line height below; the baseline is one ascent down, so
// capitals stand well below y and descenders end above y + 1.25 size.
TEST(Text, InkSitsInTheLineBox) {
  for (double k : {1.0, 2.0}) {
    auto a = makePainter(k);
    Canvas c(k);
    const std::string s = "Hxg Build";
    double x = 100, y = 200, size = 20;
    paintOn(*a, c, [&] { a->text(s, x, y, size, bold, ink); });
    auto box = c.ink(0, 0, LW, LH);
    ASSERT_FALSE(box.empty());
    double w = a->width(s, size, bold);
    EXPECT_GE(box.minX, static_cast<int>(x * k)) << "k " << k;
    EXPECT_LE(box.minX, (x + 3) * k);
    EXPECT_LE(box.maxX, (x + w) * k + 1);
    EXPECT_GE(box.maxX, (x + w - 3) * k);
    double ascent = a->fonts.face(size * k, bold).ascent;
    // "H" rises to the cap height, about 0.73 of the size: its top is ascent - cap below y.
    EXPECT_NEAR(box.minY, y * k + ascent - 0.73 * size * k, 2 * k);
    EXPECT_LT(box.maxY, (y + 1.25 * size) * k);
    EXPECT_GT(box.maxY, y * k + ascent);  // "g" goes below the baseline
    EXPECT_GT(c.count(x, y, x + w, y + 1.25 * size, ink), 0);
  }
}

TEST(Text, OtherScriptsAndBadBytesRender) {
  auto a = makePainter();
  const std::string s = "Ærøskøbing — Игры — Παιχνίδι";
  // Every code point has a glyph of its own in the embedded face: no empty boxes.
  hb_font_t* font = a->fonts.face(15, regular).hb.get();
  for (size_t i = 0; i < s.size();) {
    text::Rune r = text::decodeRune(s, i);
    hb_codepoint_t g = 0;
    EXPECT_TRUE(hb_font_get_nominal_glyph(font, r.r, &g)) << text::strf("U+%04X", unsigned(r.r));
    i += r.len;
  }
  EXPECT_GT(a->width(s, 15, regular), a->width("Ærøskøbing", 15, regular));

  Canvas c(1);
  paintOn(*a, c, [&] { a->text(s, 36, 100, 15, regular, ink); });
  paintOn(*a, c, [&] { a->text("ok \xff\xfe\xc3 end", 36, 200, 15, regular, ink); });
  EXPECT_FALSE(c.ink(36, 100, 400, 120).empty());
  EXPECT_FALSE(c.ink(36, 200, 400, 220).empty());
  EXPECT_GT(a->width("\xff", 15, regular), 0);
}

TEST(Wrap, Table) {
  auto a = makePainter();
  double two = a->width("alpha beta", 15, regular);
  struct {
    std::string s;
    double w;
    std::vector<std::string> want;
  } cases[] = {
      {"", 100, {""}},
      {"one\n\ntwo", 500, {"one", "", "two"}},
      {"x\n", 500, {"x", ""}},
      {"a  \t b\u00a0c\r d\u2003e", 500, {"a b c d e"}},
      {"   lead and trail  ", 500, {"lead and trail"}},
      {"alpha beta", two, {"alpha beta"}},  // exactly w wide stays whole
      {"alpha beta", two - 0.01, {"alpha", "beta"}},
      {"alpha beta gamma", two, {"alpha beta", "gamma"}},
      {"a incomprehensibilities b", 30, {"a", "incomprehensibilities", "b"}},
      {"\xff\xfe ok", 500, {"\xff\xfe ok"}},
      {" \n ", 500, {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(a->wrap(c.s, 15, regular, c.w), c.want) << c.s;
}

// The rule, measured candidate by candidate as written: fit must give the same answers.
std::string fitByRule(Painter& a, const std::string& s, double size, int kind, double w) {
  std::vector<std::string> cps;  // the clusters, an invalid byte as U+FFFD
  std::vector<size_t> at = text::graphemeStarts(s);
  for (size_t c = 0; c + 1 < at.size(); c++) {
    std::string one;
    for (size_t i = at[c]; i < at[c + 1];) {
      text::Rune r = text::decodeRune(s, i);
      text::appendRune(one, r.r);
      i += r.len;
    }
    cps.push_back(one);
  }
  size_t n = cps.size() / 2;
  std::string cand = s;
  while (n > 4 && a.width(cand, size, kind) > w) {
    cand.clear();
    for (size_t i = 0; i < n / 2; i++) cand += cps[i];
    cand += " \u2026 ";
    for (size_t i = cps.size() - n / 2; i < cps.size(); i++) cand += cps[i];
    n--;
  }
  return cand;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

TEST(Fit, Table) {
  auto a = makePainter();
  struct {
    std::string s;
    double w;
    std::string want;
  } cases[] = {
      {"abcdefghi", 1, "abcdefghi"},      // 9 clusters are never cut
      {"abcdefghij", 1, "ab \u2026 ij"},  // the shortest result
      {"abcdefghijklmnopqrstuvwxyz", 1, "ab \u2026 yz"},
      {"fits easily", 500, "fits easily"},
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 1,
       "\uFFFD\uFFFD \u2026 \uFFFD\uFFFD"},  // a bad byte is one U+FFFD
      {"ЖЖЖЖЖЖЖЖЖЖЖЖ", 1, "ЖЖ \u2026 ЖЖ"},   // code points, not bytes
      // Grapheme clusters, not code points: a letter with its mark, a family joined by ZWJ, a
      // flag, a skin tone.
      {repeat("e\u0301", 12), 1, "e\u0301e\u0301 \u2026 e\u0301e\u0301"},
      {repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 12), 1,
       repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 2) + " \u2026 " +
           repeat("\U0001F468\u200D\U0001F469\u200D\U0001F467", 2)},
      {"\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1F0\U0001F1F7"
       "\U0001F1E8\U0001F1F3\U0001F1EE\U0001F1F3\U0001F1E7\U0001F1F7\U0001F1FA\U0001F1F8"
       "\U0001F1EC\U0001F1E7\U0001F1EE\U0001F1F9\U0001F1EA\U0001F1F8\U0001F1E8\U0001F1E6",
       1,
       "\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7 \u2026 \U0001F1EA\U0001F1F8\U0001F1E8\U0001F1E6"},
      {repeat("\U0001F44B\U0001F3FD", 12), 1,
       repeat("\U0001F44B\U0001F3FD", 2) + " \u2026 " + repeat("\U0001F44B\U0001F3FD", 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(a->fit(c.s, 14, regular, c.w), c.want) << c.s;

  // A long path cut to 300 units keeps both ends and fits.
  std::string path =
      "/home/someone/games/Marrow Vale/Data/really/deep/folder/structure/here/MarrowVale.exe";
  std::string got = a->fit(path, 13, mono, 300);
  EXPECT_LE(a->width(got, 13, mono), 300);
  EXPECT_TRUE(got.starts_with("/home/some")) << got;
  EXPECT_TRUE(got.ends_with("Vale.exe")) << got;
}

TEST(Fit, SameAsMeasuringEveryCandidate) {
  auto a = makePainter(1.5);
  std::string longLine;
  for (int i = 0; i < 40; i++) longLine += text::strf("-I/usr/include/lib%d ", i);
  const std::string texts[] = {
      longLine,
      "AVAVAVAVAV To Ty Yo WAWAWA office affluent fiffle " + longLine,  // kerning, ligatures
      "Грузим исходники: Παιχνίδι Ærøskøbing — " + longLine,
      std::string(300, 'W') + std::string(300, 'i'),  // the widest and narrowest letters
      "\xff\xfe bad bytes \xc3 in between \xe2\x82 " + longLine,
      "two\nlines " + longLine,
      "\u0301\u0301\u0301 marks e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301 " + longLine,
  };
  for (const auto& s : texts)
    for (int kind : {regular, bold, mono})
      for (double w : {40.0, 200.0, 517.3, 796.0, 2000.0})
        EXPECT_EQ(a->fit(s, 12, kind, w), fitByRule(*a, s, 12, kind, w))
            << "kind " << kind << " w " << w << " s " << s.substr(0, 40);
}

// ---------------------------------------------------------------------------------------------
// Shapes

TEST(Shapes, RectRoundAndDot) {
  for (double k : {1.0, 2.0}) {
    auto a = makePainter(k);
    Canvas c(k);
    paintOn(*a, c, [&] { a->block(10, 10, 20, 10, good); });
    EXPECT_COLOUR(c.at(11, 11), good);
    EXPECT_COLOUR(c.at(29.5, 19.5), good);
    EXPECT_COLOUR(c.at(30.5, 15), bg);

    // A 14-high bar with r 7 is a capsule: its bounding box's corner stays empty.
    paintOn(*a, c, [&] { a->round(100, 100, 100, 14, 7, warn); });
    EXPECT_COLOUR(c.at(107, 107), warn);
    EXPECT_COLOUR(c.at(193, 107), warn);
    EXPECT_COLOUR(c.at(100.5, 100.5), bg);
    EXPECT_COLOUR(c.at(199.5, 113.5), bg);
    // Narrower than 2r, the ends shrink with it: a 6-wide bar is a 6 by 14 capsule.
    paintOn(*a, c, [&] { a->round(300, 100, 6, 14, 7, warn); });
    EXPECT_COLOUR(c.at(303, 107), warn);
    EXPECT_COLOUR(c.at(296.5, 107), bg);
    EXPECT_COLOUR(c.at(309.5, 107), bg);

    Canvas empty(k);
    paintOn(*a, empty, [&] { a->round(100, 100, 0, 14, 7, warn); });
    EXPECT_TRUE(empty.ink(0, 0, LW, LH).empty());

    paintOn(*a, c, [&] { a->dot(62, 167, good); });
    EXPECT_COLOUR(c.at(62, 167), good);
    EXPECT_COLOUR(c.at(62 + 3.9, 167), good);
    EXPECT_COLOUR(c.at(62 + 6, 167), bg);
    EXPECT_COLOUR(c.at(62 + 4, 167 + 4), bg);  // beyond radius 5 on the diagonal
    // Anti-aliased: the rim holds blends of the dot and the ground.
    auto rim = c.ink(50, 150, 75, 185);
    int blends = 0;
    for (int y = rim.minY; y <= rim.maxY; y++)
      for (int x = rim.minX; x <= rim.maxX; x++) blends += c.px(x, y) != good && c.px(x, y) != bg;
    EXPECT_GT(blends, 8);
  }
}

// ---------------------------------------------------------------------------------------------
// Buttons

TEST(Button, ColoursHoverAndHit) {
  struct {
    bool primary, on, over;
    Colour fill;
    bool hovered;
    size_t hits;
  } cases[] = {
      {false, true, false, edge, false, 1},
      {false, true, true, ui::lighten(edge, 24), true, 1},
      {true, true, false, ui::rgb(0xd0342c), false, 1},
      {true, true, true, ui::rgb(0xe84c44), true, 1},
      {true, false, true, panel, false, 0},
      {false, false, false, panel, false, 0},
  };
  for (double k : {1.0, 2.0}) {
    for (const auto& t : cases) {
      auto a = makePainter(k);
      Canvas c(k);
      // Over: the device cursor is on the button's last logical column and row.
      a->setCursor(t.over ? static_cast<int>(299 * k) : -1,
                   t.over ? static_cast<int>(139 * k) : -1);
      bool ran = false;
      paintOn(*a, c, [&] {
        a->button(100, 100, 200, 40, "Label", t.primary ? Role::primary : Role::plain, t.on,
                  [&] { ran = true; });
      });
      EXPECT_COLOUR(c.at(104, 104), t.fill);
      EXPECT_EQ(a->hover(), t.hovered);
      ASSERT_EQ(a->hits().size(), t.hits);
      // The label: white on primary, ink on ordinary, dim when off.
      Colour label = !t.on ? dim : t.primary ? white : ink;
      EXPECT_GT(c.count(100, 100, 300, 140, label), 0);
      if (t.on && !t.primary) {
        EXPECT_EQ(c.count(100, 100, 300, 140, white), 0);
      }
      if (t.hits) {
        expectRects(a->hits(), {{100, 100, 300, 140}});
        a->hits()[0].fn();
        EXPECT_TRUE(ran);
      }
    }
  }
}

TEST(Button, LabelCentredInItsFace) {
  auto a = makePainter();
  for (bool primary : {false, true}) {
    for (double h : {40.0, 54.0}) {
      Canvas c(1);
      paintOn(*a, c, [&] {
        a->button(100, 100, 300, h, "Mm", primary ? Role::primary : Role::plain, false, [] {});
      });
      double size = h >= 50 ? 18 : 15;
      // Even when off, the face follows primary: bold is wider than regular.
      double w = a->width("Mm", size, primary ? bold : regular);
      auto box = c.ink(108, 100, 392, 100 + h, panel);  // clear of the rounded corners
      ASSERT_FALSE(box.empty());
      EXPECT_NEAR((box.minX + box.maxX + 1) / 2.0, 250, 1.5);
      EXPECT_NEAR(box.maxX + 1 - box.minX, w, 2.5) << "primary " << primary << " h " << h;
      // The line box is 1.25 size high, centred: capitals start ascent - cap below its top.
      double top = 100 + (h - 1.25 * size) / 2;
      EXPECT_NEAR(box.minY, top + a->fonts.face(size, bold).ascent - 0.73 * size, 1.5);
    }
  }
}

TEST(Button, ClickAreaTruncatesAndOrdersCorners) {
  auto a = makePainter();
  Canvas c(1);
  paintOn(*a, c, [&] {
    a->button(36.9, 10.5, 100.2, 30.7, "a", Role::plain, true, [] {});
    a->button(100, 90, -50, -20.5, "b", Role::plain, true, [] {});
  });
  expectRects(a->hits(), {{36, 10, 137, 41}, {50, 69, 100, 90}});

  // The cursor is truncated device pixels over k, truncated again.
  auto k15 = makePainter(1.5);
  k15->setCursor(150, 75);
  EXPECT_EQ(k15->cursor(), (std::pair{100, 50}));
  k15->setCursor(1, 1);
  EXPECT_EQ(k15->cursor(), (std::pair{0, 0}));
  // At k 2 the device pixel 73 is logical 36, inside a button that starts at 36.9.
  auto k2 = makePainter(2);
  k2->setCursor(73, 21);
  Canvas c2(2);
  paintOn(*k2, c2, [&] { k2->button(36.9, 10.5, 100, 30, "a", Role::plain, true, [] {}); });
  EXPECT_TRUE(k2->hover());
}

// A right-to-left layout: the screens write one layout, the painter mirrors it whole, and what
// comes back to the screens (the cursor) and to the input (areas) is mirrored the same way.
TEST(RightToLeft, BoxesTextAreasAndTheCursorMirror) {
  for (double k : {1.0, 2.0}) {
    auto a = makePainter(k);
    a->rightToLeft = true;
    Canvas c(k);
    a->setCursor(static_cast<int>(601 * k), static_cast<int>(101 * k));
    std::pair<int, int> seen;
    paintOn(*a, c, [&] {
      a->block(10, 10, 20, 10, good);
      a->text("Abc", 36, 200, 15, regular, ink);
      a->button(100, 100, 200, 40, "Label", Role::plain, true, [] {});
      a->area(hit{rect{10, 300, 20, 310}, [] {}});
      a->lines({"output"}, 52, 400, 804, 16.5, 12, mono, dim, bg, 796, "Output");
      seen = a->cursor();
    });
    EXPECT_COLOUR(c.at(875, 15), good);
    EXPECT_COLOUR(c.at(15, 15), bg);
    // Text ends where it would start.
    Canvas::Box t = c.ink(0, 195, LW, 225);
    EXPECT_NEAR(t.maxX / k, 864, 2) << k;
    // A program's output starts at its mirrored box's left edge.
    Canvas::Box o = c.ink(0, 395, LW, 420);
    EXPECT_NEAR(o.minX / k, 44, 2) << k;
    expectRects(a->hits(), {{600, 100, 800, 140}, {880, 300, 890, 310}});
    EXPECT_TRUE(a->hover());
    EXPECT_EQ(seen.first, 299);
    EXPECT_EQ(a->onFrame(rect{36, 1, 136, 2}).minX, 764);
  }
}

// What does not fit is noted, in either direction: a label wider than its button, text past
// the frame's edge, into a button or over other text. A program's output is not the layout's.
TEST(Overflow, WhatDoesNotFitIsNoted) {
  for (bool rtl : {false, true}) {
    auto a = makePainter(1);
    a->rightToLeft = rtl;
    Canvas c(1);
    paintOn(*a, c, [&] {
      a->button(36, 100, 60, 40, "A label far too long", Role::plain, true, [] {});
      a->button(300, 100, 160, 40, "Fits", Role::plain, true, [] {});
      a->text("Runs into the button that fits", 200, 110, 15, regular, ink);
      a->text("Past the edge of the window, it keeps going", 700, 300, 15, regular, ink);
      a->text("One", 36, 400, 15, regular, ink);
      a->text("Over one", 40, 405, 15, regular, ink);
      a->text("Under it", 36, 422, 15, regular, ink);  // a line below: no overlap
      a->lines({std::string(200, 'x')}, 52, 500, 804, 16.5, 12, mono, dim, bg, 796, "Output");
    });
    std::vector<std::string> want = {
        "\u201cA label far too long\u201d is wider than its button",
        "\u201cRuns into the button that fits\u201d runs into \u201cFits\u201d",
        "\u201cPast the edge of the window, it keeps going\u201d runs past the edge",
        "\u201cOne\u201d runs into \u201cOver one\u201d",
    };
    EXPECT_EQ(a->overflows(), want) << rtl;
    paintOn(*a, c, [&] { a->text("Alone", 36, 400, 15, regular, ink); });
    EXPECT_TRUE(a->overflows().empty());
  }
}

// What the painter tells the accessibility tree: one node per thing a user reads or uses,
// with its role, whole name, states and box, once a frame however it is drawn.
TEST(Telling, EveryCallTellsWhatItDrew) {
  for (bool rtl : {false, true}) {
    auto a = makePainter(2);
    a->rightToLeft = rtl;
    a->telling = true;
    Canvas c(2);
    std::string cut;
    auto body = [&] {
      a->heading("What to build", 36, 116, 24, ink, 2);
      a->card(200, 100, "YOUR GAME");
      // A paragraph's wrapped lines are one text; a line in another style is its own.
      a->text("The first line", 36, 320, 15, regular, dim);
      a->text("and the second.", 36, 342, 15, regular, dim);
      a->text("Small print", 36, 364, 12, regular, dim);
      cut = a->fit("/home/someone/a/very/long/folder/name/that/does/not/fit", 13, mono, 120);
      a->text(cut, 36, 400, 13, mono, ink);
      a->button(36, 518, 160, 40, "Back", Role::back, true, [] {});
      a->button(700, 510, 160, 54, "Build", Role::primary, false, [] {});
      a->area(hit{.r = rect{36, 180, 302, 236},
                  .fn = [] {},
                  .label = "Also for the browser",
                  .kind = access::Kind::checkBox,
                  .checked = true,
                  .note = "WebAssembly",
                  .key = "web"});
      access::Node list;
      list.kind = access::Kind::list;
      list.key = "games";
      list.name = "2 games";
      Painter::Holder games(*a, std::move(list), 36, 440, 828, 32);
      a->button(36, 440, 268, 32, "Deep Halls", Role::plain, true, [] {}, {.key = "fennick/deep"});
    };
    paintOn(*a, c, body);
    std::vector<access::Node> told = a->told();
    ASSERT_EQ(told.size(), 10u) << rtl;
    auto is = [&](size_t i, access::Kind kind, const std::string& name) {
      EXPECT_EQ(told[i].kind, kind) << i;
      EXPECT_EQ(told[i].name, name) << i;
    };
    is(0, access::Kind::heading, "What to build");
    EXPECT_EQ(told[0].level, 2);
    is(1, access::Kind::heading, "YOUR GAME");
    EXPECT_EQ(told[1].level, 3);
    is(2, access::Kind::text, "The first line and the second.");
    EXPECT_EQ(told[2].box.y, 640);
    EXPECT_EQ(told[2].box.h, 82);  // from the first line's top to the second's bottom
    is(3, access::Kind::text, "Small print");
    // Cut short on the screen, whole for the ear.
    EXPECT_NE(cut, "/home/someone/a/very/long/folder/name/that/does/not/fit");
    is(4, access::Kind::text, "/home/someone/a/very/long/folder/name/that/does/not/fit");
    is(5, access::Kind::button, "Back");
    EXPECT_EQ(told[5].states, uint32_t{access::focusable});
    EXPECT_EQ(told[5].hit, 0);
    // Mirrored, its box is where the window shows it.
    EXPECT_EQ(told[5].box,
              (rtl ? access::Box{1408, 1036, 320, 80} : access::Box{72, 1036, 320, 80}));
    is(6, access::Kind::button, "Build");
    EXPECT_EQ(told[6].states, access::focusable | access::disabled);
    EXPECT_EQ(told[6].hit, -1);
    is(7, access::Kind::checkBox, "Also for the browser");
    EXPECT_EQ(told[7].states, access::focusable | access::checked);
    EXPECT_EQ(told[7].description, "WebAssembly");
    EXPECT_EQ(told[7].key, "web");
    EXPECT_EQ(told[7].hit, 1);
    is(8, access::Kind::list, "2 games");
    is(9, access::Kind::listItem, "Deep Halls");
    EXPECT_EQ(told[9].parent, 8);
    EXPECT_EQ(told[9].key, "fennick/deep");

    // A frame drawn over the last one, in passes, tells the same, once.
    c.img.kept = true;
    a->frame(c.img, false, body);
    EXPECT_TRUE(c.img.partial);
    EXPECT_EQ(a->told().size(), told.size());
    // Not telling, nothing is told.
    a->telling = false;
    paintOn(*a, c, body);
    EXPECT_TRUE(a->told().empty());
  }
}

TEST(Card, PanelAndHeading) {
  auto a = makePainter();
  Canvas c(1);
  paintOn(*a, c, [&] { a->card(120, 120, "YOUR GAME"); });
  EXPECT_COLOUR(c.at(40, 130), panel);
  EXPECT_COLOUR(c.at(860, 235), panel);
  EXPECT_COLOUR(c.at(36.3, 120.3), bg);  // rounded corner
  EXPECT_COLOUR(c.at(865, 180), bg);
  auto head = c.ink(46, 130, 854, 230, panel);
  EXPECT_GE(head.minX, 55);  // anti-aliasing may spill a pixel
  EXPECT_GE(head.minY, 136);
  EXPECT_LT(head.maxY, 136 + 15);
  EXPECT_GT(c.count(56, 136, 200, 152, dim), 0);
}

}  // namespace

}  // namespace brasken
