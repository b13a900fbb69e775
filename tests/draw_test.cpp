// Drawing primitives, text layout and the frame, start, progress, done and failure screens,
// rendered into an image without a window and checked by colours at known points, ink boxes
// and the registered hit rectangles.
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

#include "app/app.h"
#include "app/settings.h"
#include "base/text.h"
#include "canvas.h"
#include "platform/os.h"
#include "ui/draw.h"

namespace {

std::string hexa(Colour c) { return strf("#%02x%02x%02x/%02x", c.r, c.g, c.b, c.a); }
#define EXPECT_COLOUR(got, want) EXPECT_EQ(hexa(got), hexa(want))

const Colour white{255, 255, 255, 255};
const Colour logPanel = rgb(0x0a0c11);

std::vector<rect> rects(const std::vector<hit>& hs) {
  std::vector<rect> out;
  for (const auto& h : hs) out.push_back(h.r);
  return out;
}

void expectRects(const std::vector<hit>& hs, const std::vector<rect>& want) {
  auto got = rects(hs);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].minX, want[i].minX) << "hit " << i;
    EXPECT_EQ(got[i].minY, want[i].minY) << "hit " << i;
    EXPECT_EQ(got[i].maxX, want[i].maxX) << "hit " << i;
    EXPECT_EQ(got[i].maxY, want[i].maxY) << "hit " << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST(Lighten, Table) {
  struct {
    Colour in;
    int d;
    Colour want;
  } cases[] = {
      {rgb(0xd0342c), 24, rgb(0xe84c44)},
      {edge, 24, rgb(0x42495a)},
      {rgb(0xe8f0ff), 24, rgb(0xffffff)},             // 232 and more clamp at 255
      {rgb(0x0a0b0c), -20, rgb(0x000000)},            // and the other way at 0
      {Colour{1, 2, 3, 0}, 0, Colour{1, 2, 3, 255}},  // always opaque
  };
  for (const auto& c : cases) EXPECT_COLOUR(lighten(c.in, c.d), c.want);
}

// ---------------------------------------------------------------------------------------------
// Faces and text

TEST(Face, CacheKeyIsQuarterPixelSizeAndKind) {
  auto a = makeApp();
  auto f12 = a->face(12, regular);
  EXPECT_EQ(a->face(12.1, regular), f12);  // 48.4 and 48 quarter pixels
  EXPECT_DOUBLE_EQ(f12->px, 12);
  EXPECT_NE(a->face(12.25, regular), f12);
  EXPECT_NE(a->face(12, bold), f12);
  EXPECT_EQ(a->faces.size(), 3u);

  // A face first made at the larger of two sizes keeps that pixel size.
  auto b = makeApp();
  EXPECT_DOUBLE_EQ(b->face(12.2, mono)->px, 12.2);
  EXPECT_DOUBLE_EQ(b->face(12.0, mono)->px, 12.2);

  a->k = 2;
  EXPECT_DOUBLE_EQ(a->face(12, regular)->px, 24);
  EXPECT_EQ(a->faces.size(), 4u);
}

// Widths are HarfBuzz's advances; Cairo, with unhinted metrics, must agree, or text drawn
// after a measured string would not line up.
TEST(Text, WidthIsTheAdvanceCairoDraws) {
  for (double k : {1.0, 1.5, 2.0}) {
    auto a = makeApp(k);
    for (int kind : {regular, bold, mono}) {
      const std::string s = "0123456789 mmm";
      double w = a->width(s, 15, kind);
      cairo_text_extents_t ext;
      cairo_scaled_font_text_extents(a->face(15, kind)->scaled, s.c_str(), &ext);
      EXPECT_NEAR(w, ext.x_advance / k, 0.05) << "kind " << kind << " k " << k;
    }
    // Logical widths do not depend on the scale, beyond rounding.
    EXPECT_NEAR(a->width("Build my brasken", 18, bold),
                makeApp(1)->width("Build my brasken", 18, bold), 0.1);
  }
  auto a = makeApp();
  EXPECT_EQ(a->width("", 14, regular), 0);
  EXPECT_DOUBLE_EQ(a->width("ab\nwider line\nc", 14, regular), a->width("wider line", 14, regular));
  EXPECT_GT(a->width("AV", 40, regular), 0);
}

// The line box's top-left is (x, y): ink starts at x (never left of it), ends where width
// says, and sits between y and one line height below; the baseline is one ascent down, so
// capitals stand well below y and descenders end above y + 1.25 size.
TEST(Text, InkSitsInTheLineBox) {
  for (double k : {1.0, 2.0}) {
    auto a = makeApp(k);
    Canvas c(k);
    const std::string s = "Hxg Build";
    double x = 100, y = 200, size = 20;
    a->text(c.img, s, x, y, size, bold, ink);
    auto box = c.ink(0, 0, LW, LH);
    ASSERT_FALSE(box.empty());
    double w = a->width(s, size, bold);
    EXPECT_GE(box.minX, static_cast<int>(x * k)) << "k " << k;
    EXPECT_LE(box.minX, (x + 3) * k);
    EXPECT_LE(box.maxX, (x + w) * k + 1);
    EXPECT_GE(box.maxX, (x + w - 3) * k);
    double ascent = a->face(size, bold)->ascent;
    // "H" rises to the cap height, about 0.73 of the size: its top is ascent - cap below y.
    EXPECT_NEAR(box.minY, y * k + ascent - 0.73 * size * k, 2 * k);
    EXPECT_LT(box.maxY, (y + 1.25 * size) * k);
    EXPECT_GT(box.maxY, y * k + ascent);  // "g" goes below the baseline
    EXPECT_GT(c.count(x, y, x + w, y + 1.25 * size, ink), 0);
  }
}

TEST(Text, OtherScriptsAndBadBytesRender) {
  auto a = makeApp();
  const std::string s = "Ærøskøbing — Игры — Παιχνίδι";
  // Every code point has a glyph of its own in the embedded face: no empty boxes.
  hb_font_t* font = a->face(15, regular)->hb;
  for (size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    hb_codepoint_t g = 0;
    EXPECT_TRUE(hb_font_get_nominal_glyph(font, r.r, &g)) << strf("U+%04X", unsigned(r.r));
    i += r.len;
  }
  EXPECT_GT(a->width(s, 15, regular), a->width("Ærøskøbing", 15, regular));

  Canvas c(1);
  a->text(c.img, s, 36, 100, 15, regular, ink);
  a->text(c.img, "ok \xff\xfe\xc3 end", 36, 200, 15, regular, ink);
  EXPECT_FALSE(c.ink(36, 100, 400, 120).empty());
  EXPECT_FALSE(c.ink(36, 200, 400, 220).empty());
  EXPECT_GT(a->width("\xff", 15, regular), 0);
}

TEST(Wrap, Table) {
  auto a = makeApp();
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
std::string fitByRule(App& a, const std::string& s, double size, int kind, double w) {
  std::vector<std::string> cps;
  for (size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    std::string one;
    appendRune(one, r.r);
    cps.push_back(one);
    i += r.len;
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

TEST(Fit, Table) {
  auto a = makeApp();
  struct {
    std::string s;
    double w;
    std::string want;
  } cases[] = {
      {"abcdefghi", 1, "abcdefghi"},      // 9 code points are never cut
      {"abcdefghij", 1, "ab \u2026 ij"},  // the shortest result
      {"abcdefghijklmnopqrstuvwxyz", 1, "ab \u2026 yz"},
      {"fits easily", 500, "fits easily"},
      {"\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 1,
       "\uFFFD\uFFFD \u2026 \uFFFD\uFFFD"},  // a bad byte is one U+FFFD
      {"ЖЖЖЖЖЖЖЖЖЖЖЖ", 1, "ЖЖ \u2026 ЖЖ"},   // code points, not bytes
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
  auto a = makeApp(1.5);
  std::string longLine;
  for (int i = 0; i < 40; i++) longLine += strf("-I/usr/include/lib%d ", i);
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
    auto a = makeApp(k);
    Canvas c(k);
    a->rect(c.img, 10, 10, 20, 10, good);
    EXPECT_COLOUR(c.at(11, 11), good);
    EXPECT_COLOUR(c.at(29.5, 19.5), good);
    EXPECT_COLOUR(c.at(30.5, 15), bg);

    // A 14-high bar with r 7 is a capsule: its bounding box's corner stays empty.
    a->round(c.img, 100, 100, 100, 14, 7, warn);
    EXPECT_COLOUR(c.at(107, 107), warn);
    EXPECT_COLOUR(c.at(193, 107), warn);
    EXPECT_COLOUR(c.at(100.5, 100.5), bg);
    EXPECT_COLOUR(c.at(199.5, 113.5), bg);
    // Narrower than 2r, the ends shrink with it: a 6-wide bar is a 6 by 14 capsule.
    a->round(c.img, 300, 100, 6, 14, 7, warn);
    EXPECT_COLOUR(c.at(303, 107), warn);
    EXPECT_COLOUR(c.at(296.5, 107), bg);
    EXPECT_COLOUR(c.at(309.5, 107), bg);

    Canvas empty(k);
    a->round(empty.img, 100, 100, 0, 14, 7, warn);
    EXPECT_TRUE(empty.ink(0, 0, LW, LH).empty());

    a->dot(c.img, 62, 167, good);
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
      {false, true, false, edge, false, 1},         {false, true, true, lighten(edge, 24), true, 1},
      {true, true, false, rgb(0xd0342c), false, 1}, {true, true, true, rgb(0xe84c44), true, 1},
      {true, false, true, panel, false, 0},         {false, false, false, panel, false, 0},
  };
  for (double k : {1.0, 2.0}) {
    for (const auto& t : cases) {
      auto a = makeApp(k);
      Canvas c(k);
      // Over: the device cursor is on the button's last logical column and row.
      window::input().cursorX = t.over ? static_cast<int>(299 * k) : -1;
      window::input().cursorY = t.over ? static_cast<int>(139 * k) : -1;
      bool ran = false;
      a->button(c.img, 100, 100, 200, 40, "Label", t.primary, t.on, [&] { ran = true; });
      EXPECT_COLOUR(c.at(104, 104), t.fill);
      EXPECT_EQ(a->hover, t.hovered);
      ASSERT_EQ(a->nextHits.size(), t.hits);
      // The label: white on primary, ink on ordinary, dim when off.
      Colour label = !t.on ? dim : t.primary ? white : ink;
      EXPECT_GT(c.count(100, 100, 300, 140, label), 0);
      if (t.on && !t.primary) {
        EXPECT_EQ(c.count(100, 100, 300, 140, white), 0);
      }
      if (t.hits) {
        expectRects(a->nextHits, {{100, 100, 300, 140}});
        a->nextHits[0].fn();
        EXPECT_TRUE(ran);
      }
    }
  }
}

TEST(Button, LabelCentredInItsFace) {
  auto a = makeApp();
  for (bool primary : {false, true}) {
    for (double h : {40.0, 54.0}) {
      Canvas c(1);
      a->button(c.img, 100, 100, 300, h, "Mm", primary, false, [] {});
      double size = h >= 50 ? 18 : 15;
      // Even when off, the face follows primary: bold is wider than regular.
      double w = a->width("Mm", size, primary ? bold : regular);
      auto box = c.ink(108, 100, 392, 100 + h, panel);  // clear of the rounded corners
      ASSERT_FALSE(box.empty());
      EXPECT_NEAR((box.minX + box.maxX + 1) / 2.0, 250, 1.5);
      EXPECT_NEAR(box.maxX + 1 - box.minX, w, 2.5) << "primary " << primary << " h " << h;
      // The line box is 1.25 size high, centred: capitals start ascent - cap below its top.
      double top = 100 + (h - 1.25 * size) / 2;
      EXPECT_NEAR(box.minY, top + a->face(size, bold)->ascent - 0.73 * size, 1.5);
    }
  }
}

TEST(Button, ClickAreaTruncatesAndOrdersCorners) {
  auto a = makeApp();
  Canvas c(1);
  a->button(c.img, 36.9, 10.5, 100.2, 30.7, "a", false, true, [] {});
  a->button(c.img, 100, 90, -50, -20.5, "b", false, true, [] {});
  expectRects(a->nextHits, {{36, 10, 137, 41}, {50, 69, 100, 90}});

  // The cursor is truncated device pixels over k, truncated again.
  auto k15 = makeApp(1.5);
  window::input().cursorX = 150, window::input().cursorY = 75;
  EXPECT_EQ(k15->cursor(), (std::pair{100, 50}));
  window::input().cursorX = 1, window::input().cursorY = 1;
  EXPECT_EQ(k15->cursor(), (std::pair{0, 0}));
  // At k 2 the device pixel 73 is logical 36, inside a button that starts at 36.9.
  auto k2 = makeApp(2);
  window::input().cursorX = 73, window::input().cursorY = 21;
  Canvas c2(2);
  k2->button(c2.img, 36.9, 10.5, 100, 30, "a", false, true, [] {});
  EXPECT_TRUE(k2->hover);
}

TEST(Card, PanelAndHeading) {
  auto a = makeApp();
  Canvas c(1);
  a->card(c.img, 120, 120, "YOUR GAME");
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

// ---------------------------------------------------------------------------------------------
// The frame

TEST(Frame, HeaderAndOrderDuties) {
  auto a = makeApp();
  a->scr = static_cast<screen>(9);  // no body
  a->msg = "Something to say";
  Canvas c(1);
  a->hover = true;
  a->Draw(c.img);
  EXPECT_FALSE(a->hover);
  EXPECT_TRUE(a->nextHits.empty());
  EXPECT_COLOUR(c.at(450, 5), rgb(0x0b0e14));
  EXPECT_COLOUR(c.at(890, 91), rgb(0x0b0e14));
  EXPECT_COLOUR(c.at(450, 93), a->accent);
  EXPECT_COLOUR(c.at(450, 95.5), a->accent);
  EXPECT_COLOUR(c.at(450, 97), bg);
  // Nothing between the header and the message line.
  EXPECT_TRUE(c.ink(0, 97, LW, 548).empty());
  auto message = c.ink(0, 548, LW, LH);
  EXPECT_GE(message.minX, 36);
  EXPECT_GT(c.count(36, 548, 300, 566, warn), 0);
  // The version ends at 864.
  auto ver = c.ink(600, 26, LW, 26 + 13 * 1.25, rgb(0x0b0e14));
  EXPECT_NEAR(ver.maxX + 1, 864, 1.5);
  EXPECT_NEAR(ver.minX, 864 - a->width(version, 13, mono), 2);
  EXPECT_GT(c.count(600, 26, LW, 43, dim), 0);
  EXPECT_TRUE(a->mu.try_lock());
  a->mu.unlock();

  // No title: the catalog's name stands in.
  auto b = makeApp();
  b->scr = a->scr;
  b->m.Title = "";
  Canvas nameless(1);
  b->Draw(nameless.img);
  b->m.Title = "quenby braskens";
  Canvas named(1);
  b->Draw(named.img);
  EXPECT_TRUE(sameRegion(nameless, named, 0, 0, LW, 96));
  EXPECT_FALSE(sameRegion(nameless, c, 0, 0, LW, 96));
}

TEST(Frame, EachFrameMakesANewHitList) {
  auto a = makeApp();
  a->st.Game = "somewhere";
  Canvas c(1);
  a->Draw(c.img);
  a->hits = a->nextHits;
  const hit* before = a->hits.data();
  size_t n = a->hits.size();
  a->Draw(c.img);
  EXPECT_EQ(a->hits.data(), before);
  EXPECT_EQ(a->hits.size(), n);
  EXPECT_EQ(a->nextHits.size(), n);
  EXPECT_NE(a->nextHits.data(), a->hits.data());
}

TEST(Frame, HeaderButtonsComeFirst) {
  // A newer release: the button is right-aligned to 864, 16 units around its label.
  auto a = makeApp();
  a->newTag = "v0.8.0";
  a->newURL = "https://example.invalid/release";
  Canvas c(1);
  a->Draw(c.img);
  double tw = a->width("v0.8.0 is out: download", 15, regular);
  ASSERT_GE(a->nextHits.size(), 1u);
  expectRects({a->nextHits[0]}, {{static_cast<int>(864 - (tw + 32)), 50, 864, 80}});
  EXPECT_COLOUR(c.at(858, 65), edge);

  // The all-games button shows on every screen but the picker and the progress screen.
  struct {
    screen s;
    bool shown;
  } cases[] = {{scStart, true}, {scWork, false},  {scDone, true},
               {scFail, true},  {scChoose, true}, {scPick, false}};
  for (const auto& t : cases) {
    auto g = makeApp();
    g->games = std::vector<entry>{};
    g->scr = t.s;
    Canvas gc(1);
    g->Draw(gc.img);
    bool first = !g->nextHits.empty() && g->nextHits[0].r.minX == 734 &&
                 g->nextHits[0].r.minY == 50 && g->nextHits[0].r.maxX == 864 &&
                 g->nextHits[0].r.maxY == 80;
    EXPECT_EQ(first, t.shown) << "screen " << t.s;
  }
  // Without the catalog it never shows.
  auto single = makeApp();
  Canvas sc(1);
  single->Draw(sc.img);
  for (const auto& h : single->nextHits) EXPECT_NE(h.r.minX, 734);
}

TEST(Frame, LongMessageIsShortened) {
  auto a = makeApp();
  a->scr = static_cast<screen>(9);
  a->msg = std::string(200, 'x') + " end";
  Canvas c(1);
  a->Draw(c.img);
  auto line = c.ink(0, 548, LW, LH);
  EXPECT_LE(line.maxX, 36 + 828);
  Canvas want(1);
  a->text(want.img, a->fit(a->msg, 14, regular, 828), 36, 548, 14, regular, warn);
  EXPECT_TRUE(sameRegion(c, want, 0, 548, LW, LH));
}

TEST(Frame, RedrawingWhatChangedGivesTheWholeFrame) {
  // A frame drawn on the target that holds the last one redraws only where its ops differ from
  // the last frame's. After every change it must hold what drawing the frame whole gives, every
  // pixel it changed must lie in the rows it names to the window, the sweep alone redraws a
  // band of rows, and nothing changed redraws nothing. The build started in an hour: the clock
  // shows 0s, whatever the time.
  using Change = std::function<void(App&)>;
  const std::vector<std::pair<std::string, Change>> changes = {
      {"the sweep moves", [](App& a) { a.frame++; }},
      {"nothing", [](App&) {}},
      {"the details open", [](App& a) { a.details = true; }},
      {"a line comes",
       [](App& a) {
         a.lines.back() = "compiling unit 1.cpp";
         a.lines.emplace_back();
       }},
      {"lines scroll",
       [](App& a) {
         for (int i = 0; i < 20; i++)
           a.lines.back() = strf("[%d/40] Building part%d — données", i, i), a.lines.emplace_back();
       }},
      // A mark above a capital leaves the line's box: the line is drawn in place, not copied.
      {"a line drawn in place", [](App& a) { a.lines.back() = "Énumération des objets: 45%"; }},
      {"the same line redrawn", [](App& a) { a.lines.back() = "Énumération des objets: 46%"; }},
      {"a step", [](App& a) { a.step = 4, a.stepText = "Linking", a.frame++; }},
      {"a step far past the count", [](App& a) { a.step = INT64_MAX; }},
      {"the cursor on Cancel",
       [](App& a) {
         window::input().cursorX = static_cast<int>(750 * a.k),
         window::input().cursorY = static_cast<int>(530 * a.k);
       }},
      {"the cursor away", [](App&) { window::input().cursorX = window::input().cursorY = -1; }},
      {"a message", [](App& a) { a.msg = "Another installer is building this game."; }},
      {"a new release", [](App& a) { a.newTag = "v2.0"; }},
      {"the keyboard's ring", [](App& a) { a.ring = true, a.focus = 1; }},
      {"the details close", [](App& a) { a.details = false, a.frame++; }},
      {"the done screen", [](App& a) { a.scr = scDone, a.ring = false; }},
      {"the failure screen", [](App& a) { a.scr = scFail; }},
      {"the start screen", [](App& a) { a.scr = scStart, a.msg.clear(); }},
      {"the choices", [](App& a) { a.scr = scChoose; }},
      {"a choice ticked", [](App& a) { a.toggle("hd"); }},
      {"the cursor on the choice",
       [](App& a) {
         window::input().cursorX = static_cast<int>(60 * a.k),
         window::input().cursorY = static_cast<int>(150 * a.k);
       }},
      {"back to work",
       [](App& a) {
         a.scr = scWork, a.details = true;
         window::input().cursorX = window::input().cursorY = -1;
       }},
  };
  for (double k : {1.0, 1.5}) {
    auto kept = makeApp(k), whole = makeApp(k);
    for (App* a : {kept.get(), whole.get()}) {
      a->scr = scWork, a->steps = 11, a->step = 3, a->stepText = "Compiling";
      a->start = std::chrono::system_clock::now() + std::chrono::hours(1);
      a->lines = {"first line", ""};
      a->launchers = {"root/marrowvale/Marrow Vale (brasken).sh"};
      a->reason = "The setup stopped with exit code 2.";
      a->m.Choices = {choice{"hd", "HD textures", ""}};
    }
    Canvas c(k);
    kept->Draw(c.img);
    auto bytes = [&] {
      cairo_surface_flush(c.surface.get());
      const unsigned char* p = cairo_image_surface_get_data(c.surface.get());
      return std::vector<unsigned char>(
          p, p + cairo_image_surface_get_stride(c.surface.get()) * c.img.h);
    };
    const size_t stride = static_cast<size_t>(cairo_image_surface_get_stride(c.surface.get()));
    for (const auto& [what, change] : changes) {
      SCOPED_TRACE(what + strf(" at scale %g", k));
      change(*kept);
      change(*whole);
      std::vector<unsigned char> before = bytes();
      c.img.kept = true;
      c.img.partial = false;
      kept->Draw(c.img);
      ASSERT_TRUE(c.img.partial);
      std::vector<unsigned char> after = bytes();
      int rows = 0;
      for (auto [from, to] : c.img.rows) rows += to - from;
      for (int y = 0; y < c.img.h; y++) {
        if (std::memcmp(&before[y * stride], &after[y * stride], stride) == 0) continue;
        bool named = std::any_of(c.img.rows.begin(), c.img.rows.end(),
                                 [&](auto r) { return y >= r.first && y < r.second; });
        ASSERT_TRUE(named) << "row " << y << " changed outside the rows named";
      }
      if (what == "nothing") {
        EXPECT_EQ(rows, 0);
      }
      if (what == "the sweep moves") {
        EXPECT_LT(rows, c.img.h / 10);
      }
      Canvas want(k);
      whole->Draw(want.img);
      EXPECT_TRUE(sameRegion(c, want, 0, 0, LW, LH));
    }
  }
  window::input().cursorX = window::input().cursorY = -1;
}

// ---------------------------------------------------------------------------------------------
// Start screen

TEST(Start, GameNotFound) {
  auto a = makeApp();
  a->st.Game = "";
  Canvas c(1);
  a->Draw(c.img);
  EXPECT_COLOUR(c.at(62, 167), warn);
  EXPECT_COLOUR(c.at(640, 482), panel);  // the main button is off
  expectRects(a->nextHits, {{674, 162, 844, 202}, {674, 288, 844, 328}});
  // The hint line is drawn in full, in regular 14.
  EXPECT_GT(c.count(56, 190, 600, 208, dim), 0);
}

TEST(Start, GameFoundAndMainButton) {
  for (bool choices : {false, true}) {
    auto a = makeApp();
    a->st.Game = "/games/Ærøskøbing/Игры";
    a->found = "Found on this computer";
    if (choices) a->m.Choices = {{"web", "Also for the browser", ""}};
    Canvas c(1);
    a->Draw(c.img);
    EXPECT_COLOUR(c.at(62, 167), good);
    EXPECT_COLOUR(c.at(640, 482), a->accent);
    expectRects(a->nextHits, {{674, 162, 844, 202}, {674, 288, 844, 328}, {634, 478, 864, 532}});
    // The folder shows in mono at (56, 190), non-ASCII letters and all.
    Canvas want(1);
    a->card(want.img, 120, 120, "YOUR GAME");
    a->text(want.img, a->st.Game, 56, 190, 13, mono, dim);
    EXPECT_TRUE(sameRegion(c, want, 56, 186, 660, 210));
    EXPECT_FALSE(c.ink(56, 186, 660, 210, panel).empty());

    Canvas ref(1);
    a->button(ref.img, 634, 478, 230, 54, choices ? "Choose what to build" : "Build my brasken",
              true, true, [] {});
    EXPECT_TRUE(sameRegion(c, ref, 634, 478, 864, 532)) << "choices " << choices;

    // Without choices the action starts a build, which the build tests cover.
    if (choices) {
      a->nextHits[2].fn();
      EXPECT_EQ(a->scr, scChoose);
    }
  }
}

TEST(Start, CardsAndNoteLines) {
  auto a = makeApp();
  Canvas c(1);
  a->Draw(c.img);
  EXPECT_COLOUR(c.at(40, 250), bg);  // between the cards
  EXPECT_COLOUR(c.at(40, 260), panel);
  EXPECT_GT(c.count(56, 296, 400, 313, ink), 0);  // the build folder, in ink
  // The note wraps into lines 22 apart from 376; the sample note takes two.
  auto lines = a->wrap(perOS(a->m.Note, osKey), 15, regular, 828);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(c.ink(36, 376, 864, 376 + 19).empty());
  EXPECT_FALSE(c.ink(36, 398, 864, 398 + 19).empty());
  EXPECT_TRUE(c.ink(0, 420, 630, 500).empty());
  EXPECT_FALSE(c.ink(36, 506, 600, 523).empty());  // the privacy line

  // A note map with neither the OS key nor "default" leaves the note's place empty.
  a->m.Note = {{"plan9", "never shown"}};
  Canvas none(1);
  a->Draw(none.img);
  EXPECT_TRUE(none.ink(0, 360, 630, 500).empty());
}

TEST(Start, ScaleTwoDrawsDevicePixelsAndKeepsLogicalHits) {
  auto one = makeApp(1), two = makeApp(2);
  one->st.Game = two->st.Game = "somewhere";
  Canvas c1(1), c2(2);
  one->Draw(c1.img);
  two->Draw(c2.img);
  ASSERT_EQ(rects(one->nextHits).size(), rects(two->nextHits).size());
  expectRects(two->nextHits, rects(one->nextHits));
  EXPECT_EQ(c2.img.w, 1800);
  EXPECT_COLOUR(c2.px(124, 334), good);
  EXPECT_COLOUR(c2.px(124 + 8, 334), good);
  EXPECT_COLOUR(c2.px(124 + 11, 334), panel);
  EXPECT_COLOUR(c2.px(1799, 191), two->accent);
  // A click at device (1500, 1000) lands on the main button at logical (750, 500).
  window::input().cursorX = 1500, window::input().cursorY = 1000;
  Canvas again(2);
  two->Draw(again.img);
  EXPECT_TRUE(two->hover);
  EXPECT_COLOUR(again.px(1280, 962), lighten(two->accent, 24));
}

// ---------------------------------------------------------------------------------------------
// Progress screen

struct BarCase {
  int64_t step, steps, frame;
  std::vector<std::pair<double, Colour>> along;  // x on the bar's middle line, colour there
};

TEST(Work, BarAndSweep) {
  const Colour acc = rgb(0xd0342c), sweep = lighten(rgb(0xd0342c), 50);
  BarCase cases[] = {
      // 2% before any step: bw 16.56; at frame 45 the sweep covers 44.28 to 60.84.
      {0, 0, 45, {{40, acc}, {58, sweep}, {70, panel}}},
      {1, 11, 45, {{40, acc}, {58, sweep}, {70, panel}}},
      // Step 3 of 11: 2/11 of 828 = 150.5 wide, to 186.5; the sweep at frame 0 is 36 to 96.
      {3, 11, 0, {{60, sweep}, {100, acc}, {184, acc}, {189, panel}, {400, panel}}},
      // Halfway round, the sweep is at 36 + 0.5 bw = 111.3 to 171.3.
      {3, 11, 45, {{60, acc}, {140, sweep}, {180, acc}}},
      {12, 11, 0, {{850, acc}, {866, bg}}},              // fills the track exactly
      {13, 11, 0, {{850, acc}, {870, acc}, {920, bg}}},  // and runs past it
  };
  for (const auto& t : cases) {
    auto a = makeApp();
    a->scr = scWork;
    a->step = t.step, a->steps = t.steps, a->frame = t.frame;
    a->stepText = "Compiling";
    a->start = std::chrono::system_clock::now();
    Canvas c(1);
    a->Draw(c.img);
    for (auto [x, colour] : t.along)
      EXPECT_COLOUR(c.at(x, 203), colour) << "step " << t.step << "/" << t.steps << " x " << x;
    EXPECT_COLOUR(c.at(450, 194), bg);
  }
}

TEST(Work, TextsPanelAndButtons) {
  for (double k : {1.0, 2.0}) {
    auto a = makeApp(k);
    a->scr = scWork;
    a->step = 3, a->steps = 11, a->stepText = "Compiling the engine";
    a->start = std::chrono::system_clock::now() - std::chrono::milliseconds(83500);
    a->lines = {"first line", "second line", ""};
    Canvas c(k);
    a->Draw(c.img);

    Canvas want(k);
    a->text(want.img, "Building your brasken", 36, 120, 24, bold, ink);
    a->text(want.img, "Step 3 of 11:  Compiling the engine", 36, 162, 16, regular, ink);
    a->text(want.img, "1m23s so far. The first build is long; you can leave it running.", 36, 222,
            14, regular, dim);
    EXPECT_TRUE(sameRegion(c, want, 0, 110, LW, 190));
    EXPECT_TRUE(sameRegion(c, want, 0, 220, LW, 250));
    EXPECT_TRUE(c.ink(0, 256, LW, 506).empty());  // no panel yet
    expectRects(a->nextHits, {{36, 518, 196, 558}, {704, 518, 864, 558}});

    a->nextHits[0].fn();
    ASSERT_TRUE(a->details);
    Canvas open(k);
    a->Draw(open.img);
    EXPECT_COLOUR(open.at(40, 480), logPanel);
    // Three entries: lines at 268, 284.5 and 301 (the last one empty).
    EXPECT_FALSE(open.ink(52, 268, 860, 284, logPanel).empty());
    EXPECT_FALSE(open.ink(52, 284.5, 860, 300.5, logPanel).empty());
    EXPECT_TRUE(open.ink(52, 300.5, 860, 500, logPanel).empty());
    Canvas hide(k);
    a->button(hide.img, 36, 518, 160, 40, "Hide details", false, true, [] {});
    EXPECT_TRUE(sameRegion(open, hide, 36, 518, 196, 558));
  }
}

TEST(Work, PanelShowsTheLast14Entries) {
  for (size_t count : {14u, 15u}) {
    auto a = makeApp();
    a->scr = scWork, a->details = true;
    a->lines.assign(count, "");
    a->lines[0] = "OLDEST";
    Canvas c(1);
    a->Draw(c.img);
    EXPECT_EQ(c.ink(52, 268, 850, 500, logPanel).empty(), count == 15) << count;
  }
  // Long lines are shortened to 796 in the middle.
  auto a = makeApp();
  a->scr = scWork, a->details = true;
  a->lines = {std::string(400, 'x') + "END"};
  Canvas c(1);
  a->Draw(c.img);
  auto box = c.ink(52, 268, 856, 285, logPanel);
  EXPECT_LE(box.maxX, 52 + 796);
  EXPECT_GT(box.maxX, 52 + 700);
}

TEST(Work, CopiedLinesAreTheLinesDrawnInPlace) {
  // Lines keep their pictures while they move up; the frames must be what drawing every line
  // in place gives, at scales where the rows fall on whole pixels and where they do not.
  // A line a frame, so that pictures move up a row at a time (at scale 1, half a pixel off from
  // one row to the next); a mark above a capital now and then.
  std::vector<std::string> out;
  for (int i = 0; i < 40; i++)
    out.push_back(i % 5 == 0
                      ? strf("[%d/40] g++ -c %s part%d.cpp", i, std::string(300, 'I').c_str(), i)
                  : i % 7 == 3 ? strf("[%d/40] Building part%d.cpp — données Ünïcode gyp", i, i)
                               : strf("[%d/40] Building part%d.cpp — gyp jq", i, i));
  for (double k : {1.0, 1.5, 2.0}) {
    auto copied = makeApp(k), drawn = makeApp(k);
    drawn->stampsAllowed = false;
    for (size_t n = 1; n <= out.size(); n++) {
      for (App* a : {copied.get(), drawn.get()}) {
        a->scr = scWork, a->details = true, a->steps = 40, a->step = static_cast<int64_t>(n);
        a->lines.assign(out.begin(), out.begin() + static_cast<ptrdiff_t>(n));
        a->frame = static_cast<int64_t>(n);
      }
      Canvas x(k), y(k);
      copied->Draw(x.img);
      drawn->Draw(y.img);
      // Below the clock, which may turn a second between the two frames.
      ASSERT_TRUE(sameRegion(x, y, 0, 240, 900, 580)) << "scale " << k << ", " << n << " lines";
    }
    EXPECT_FALSE(copied->stamps.empty()) << k;
  }
}

// ---------------------------------------------------------------------------------------------
// Done screen

TEST(Done, PlayButtonsAndActions) {
  auto a = makeApp();
  a->scr = scDone;
  a->launchers = {"root/marrowvale/Marrow Vale (brasken).sh", "root/marrowvale/tools.sh", "c", "d",
                  "e"};
  Canvas c(1);
  a->Draw(c.img);
  expectRects(a->nextHits, {{36, 196, 456, 254},
                            {36, 268, 456, 326},
                            {36, 340, 456, 398},
                            {36, 412, 456, 470},
                            {36, 484, 456, 542},
                            {614, 196, 864, 238},
                            {614, 250, 864, 292},
                            {614, 304, 864, 346}});
  EXPECT_COLOUR(c.at(40, 200), a->accent);
  EXPECT_COLOUR(c.at(40, 538), a->accent);  // the fifth runs under the hint line
  Canvas play(1);
  a->button(play.img, 36, 196, 420, 58, "Play Marrow Vale", true, true, [] {});
  EXPECT_TRUE(sameRegion(c, play, 36, 196, 456, 254));
  // The hint is drawn after the buttons, over the fifth.
  EXPECT_GT(c.count(36, 506, 456, 524, dim), 0);
  Canvas built(1);
  a->text(built.img, a->fit("Built in " + a->repoDir(), 14, regular, 828), 36, 156, 14, regular,
          dim);
  EXPECT_TRUE(sameRegion(c, built, 0, 150, LW, 180));

  a->nextHits[7].fn();
  EXPECT_EQ(a->scr, scStart);
}

TEST(Done, ThirdButtonFollowsTheBuiltCommit) {
  struct {
    std::string built;
    const char* label;
  } cases[] = {{"", "Rebuild"}, {commit, "Rebuild"}, {"0123abc", "Update to this version"}};
  for (const auto& t : cases) {
    auto a = makeApp();
    a->scr = scDone;
    a->st.Built = t.built;
    Canvas c(1);
    a->Draw(c.img);
    Canvas want(1);
    a->button(want.img, 614, 304, 250, 42, t.label, false, true, [] {});
    EXPECT_TRUE(sameRegion(c, want, 614, 304, 864, 346)) << t.label;
  }
}

TEST(PlayLabel, Table) {
  struct {
    std::string path, want;
  } cases[] = {
      {"root/marrowvale/Sample (brasken).cmd", "Play Sample"},
      {"run", "Play run"},
      {"/a/b/Marrow Vale (brasken).sh", "Play Marrow Vale"},
      {"/a/b/Game.x86_64", "Play Game"},
      {"/a/dir.v2/run", "Play run"},  // a dot before the last separator is no extension
      {"/a/b/  Spaced  (brasken)", "Play Spaced"},
      {"/a/b/(brasken).sh", "Play "},
      {"/a/b/tool (Brasken).sh", "Play tool (Brasken)"},
      {"C:\\Games\\Sample (brasken).cmd", windows ? "Play Sample" : "Play C:\\Games\\Sample"},
      {"C:\\Games\\v1.2\\run", windows ? "Play run" : "Play C:\\Games\\v1"},
  };
  for (const auto& c : cases) EXPECT_EQ(playLabel(c.path), c.want) << c.path;
}

// ---------------------------------------------------------------------------------------------
// Failure screen

// Tail entry i of `lines` is (i + 1) hash marks wide, so the right edge of a drawn row tells
// which entry it holds.
int entryOfRow(Canvas& c, App& a, double top, size_t row) {
  double y = top + 12 + 16.5 * static_cast<double>(row);
  auto box = c.ink(52, y, 856, std::min(y + 15, 504.0), logPanel);
  if (box.empty()) return -1;
  double hash = a.width("#", 12, mono);
  return static_cast<int>(std::lround((box.maxX + 1 - 52) / hash)) - 1;
}

TEST(Fail, ReasonTailAndPanel) {
  struct {
    int reasonLines;
    double top;
    size_t shown;
  } cases[] = {{0, 220, 12}, {1, 220, 12}, {5, 288, 12}, {6, 312, 11}};
  for (const auto& t : cases) {
    auto a = makeApp();
    a->scr = scFail;
    std::vector<std::string> words;
    for (int i = 0; i < t.reasonLines; i++) words.push_back(strf("Reason line %d", i));
    a->reason = joinText(words, "\n");
    // 14 visible entries, 0 to 13, among blank ones and with trailing blanks.
    a->lines.clear();
    for (int i = 0; i < 14; i++) {
      a->lines.push_back(std::string(static_cast<size_t>(i + 1), '#') + "   ");
      if (i % 3 == 0) a->lines.push_back("   ");
      if (i % 4 == 0) a->lines.push_back("\t");
    }
    a->lines.push_back("");
    a->lines.push_back("  ");
    Canvas c(1);
    a->Draw(c.img);

    EXPECT_COLOUR(c.at(450, t.top - 2), bg) << t.reasonLines;
    EXPECT_COLOUR(c.at(450, t.top + 2), logPanel) << t.reasonLines;
    EXPECT_COLOUR(c.at(450, 504), logPanel);
    EXPECT_COLOUR(c.at(450, 508), bg);
    // The last 12 visible entries, 2 to 13, oldest first, as many as fit above 490.
    for (size_t row = 0; row < 12; row++)
      EXPECT_EQ(entryOfRow(c, *a, t.top, row), row < t.shown ? static_cast<int>(row) + 2 : -1)
          << "reason lines " << t.reasonLines << " row " << row;
  }
}

TEST(Fail, HeadingReasonAndButtons) {
  for (bool withLog : {false, true}) {
    auto a = makeApp();
    a->scr = scFail;
    a->reason =
        "The setup could not find a C++ compiler. Install one from your system's "
        "packages, or let the setup install it for you, and try the build again; the "
        "steps already done are kept.";
    if (withLog) a->logPath = "logs/build.log";
    Canvas c(1);
    a->Draw(c.img);
    EXPECT_GT(c.count(36, 120, 300, 150, bad), 0);
    auto reason = a->wrap(a->reason, 16, regular, 828);
    ASSERT_EQ(reason.size(), 2u);
    Canvas want(1);
    a->text(want.img, reason[0], 36, 160, 16, regular, ink);
    a->text(want.img, reason[1], 36, 184, 16, regular, ink);
    EXPECT_TRUE(sameRegion(c, want, 0, 158, LW, 212));

    if (withLog) {
      expectRects(a->nextHits, {{36, 518, 196, 558}, {208, 518, 368, 558}, {664, 518, 864, 558}});
    } else {
      expectRects(a->nextHits, {{36, 518, 196, 558}, {664, 518, 864, 558}});
      EXPECT_COLOUR(c.at(212, 522), panel);
    }
    EXPECT_COLOUR(c.at(668, 522), a->accent);
    a->nextHits[0].fn();
    EXPECT_EQ(a->scr, scStart);
  }
}

}  // namespace
