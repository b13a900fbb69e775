// The frame and the start screen, rendered into an image without a window and checked by
// colours at known points, ink boxes and the registered hit rectangles.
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
#include "ui/painter.h"

namespace brasken {

namespace {

#define EXPECT_COLOUR(got, want) EXPECT_EQ(hexa(got), hexa(want))

// ---------------------------------------------------------------------------------------------
// The frame

TEST(Frame, HeaderAndOrderDuties) {
  auto a = makeApp();
  a->setScreen(static_cast<screen>(9));  // no body
  a->msg = "Something to say";
  Canvas c(1);
  a->paint.hovering();
  a->Draw(c.img);
  EXPECT_FALSE(a->paint.hover());
  EXPECT_TRUE(a->paint.hits().empty());
  EXPECT_COLOUR(c.at(450, 5), ui::rgb(0x0b0e14));
  EXPECT_COLOUR(c.at(890, 91), ui::rgb(0x0b0e14));
  EXPECT_COLOUR(c.at(450, 93), a->accent);
  EXPECT_COLOUR(c.at(450, 95.5), a->accent);
  EXPECT_COLOUR(c.at(450, 97), bg);
  // Nothing between the header and the message line.
  EXPECT_TRUE(c.ink(0, 97, LW, 548).empty());
  auto message = c.ink(0, 548, LW, LH);
  EXPECT_GE(message.minX, 36);
  EXPECT_GT(c.count(36, 548, 300, 566, warn), 0);
  // The version ends at 864.
  auto ver = c.ink(600, 26, LW, 26 + 13 * 1.25, ui::rgb(0x0b0e14));
  EXPECT_NEAR(ver.maxX + 1, 864, 1.5);
  EXPECT_NEAR(ver.minX, 864 - a->paint.width(version, 13, mono), 2);
  EXPECT_GT(c.count(600, 26, LW, 43, dim), 0);

  // No title: the catalog's name stands in.
  auto b = makeApp();
  b->setScreen(a->scr());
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
  a->hits = a->paint.hits();
  const hit* before = a->hits.data();
  size_t n = a->hits.size();
  a->Draw(c.img);
  EXPECT_EQ(a->hits.data(), before);
  EXPECT_EQ(a->hits.size(), n);
  EXPECT_EQ(a->paint.hits().size(), n);
  EXPECT_NE(a->paint.hits().data(), a->hits.data());
}

TEST(Frame, HeaderButtonsComeFirst) {
  // A newer release: the button is right-aligned to 864, 16 units around its label.
  auto a = makeApp();
  a->newTag = "v0.8.0";
  a->newURL = "https://example.invalid/release";
  Canvas c(1);
  a->Draw(c.img);
  double tw = a->paint.width("v0.8.0 is out: download", 15, regular);
  ASSERT_GE(a->paint.hits().size(), 1u);
  expectRects({a->paint.hits()[0]}, {{static_cast<int>(864 - (tw + 32)), 50, 864, 80}});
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
    g->setScreen(t.s);
    Canvas gc(1);
    g->Draw(gc.img);
    bool first = !g->paint.hits().empty() && g->paint.hits()[0].r.minX == 734 &&
                 g->paint.hits()[0].r.minY == 50 && g->paint.hits()[0].r.maxX == 864 &&
                 g->paint.hits()[0].r.maxY == 80;
    EXPECT_EQ(first, t.shown) << "screen " << t.s;
  }
  // Without the catalog it never shows.
  auto single = makeApp();
  Canvas sc(1);
  single->Draw(sc.img);
  for (const auto& h : single->paint.hits()) EXPECT_NE(h.r.minX, 734);
}

TEST(Frame, LongMessageIsShortened) {
  auto a = makeApp();
  a->setScreen(static_cast<screen>(9));
  a->msg = std::string(200, 'x') + " end";
  Canvas c(1);
  a->Draw(c.img);
  auto line = c.ink(0, 548, LW, LH);
  EXPECT_LE(line.maxX, 36 + 828);
  Canvas want(1);
  paintAs(*a, want,
          [&](Painter& p) { p.text(p.fit(a->msg, 14, regular, 828), 36, 548, 14, regular, warn); });
  EXPECT_TRUE(sameRegion(c, want, 0, 548, LW, LH));
}

TEST(Frame, RedrawingWhatChangedGivesTheWholeFrame) {
  // A frame drawn on the target that holds the last one redraws only where its ops differ from
  // the last frame's. After every change it must hold what drawing the frame whole gives, every
  // pixel it changed must lie in the rows it names to the window, the sweep alone redraws a
  // band of rows, and nothing changed redraws nothing. The build started in an hour: the clock
  // shows 0s, whatever the time.
  // The output's lines go to the record's progress after each change.
  std::vector<std::string> lines;
  using Change = std::function<void(App&)>;
  const std::vector<std::pair<std::string, Change>> changes = {
      {"the sweep moves", [](App& a) { a.frame++; }},
      {"nothing", [](App&) {}},
      {"the details open", [](App& a) { a.details = true; }},
      {"a line comes",
       [&](App&) {
         lines.back() = "compiling unit 1.cpp";
         lines.emplace_back();
       }},
      {"lines scroll",
       [&](App&) {
         for (int i = 0; i < 20; i++)
           lines.back() = text::strf("[%d/40] Building part%d — données", i, i),
           lines.emplace_back();
       }},
      // A mark above a capital leaves the line's box: the line is drawn in place, not copied.
      {"a line drawn in place", [&](App&) { lines.back() = "Énumération des objets: 45%"; }},
      {"the same line redrawn", [&](App&) { lines.back() = "Énumération des objets: 46%"; }},
      {"a step", [](App& a) { a.progress.step = 4, a.progress.stepText = "Linking", a.frame++; }},
      {"a step far past the count", [](App& a) { a.progress.step = INT64_MAX; }},
      {"the cursor on Cancel",
       [](App& a) {
         window::input().cursorX = static_cast<int>(750 * a.paint.k),
         window::input().cursorY = static_cast<int>(530 * a.paint.k);
       }},
      {"the cursor away", [](App&) { window::input().cursorX = window::input().cursorY = -1; }},
      {"a message", [](App& a) { a.msg = "Another installer is building this game."; }},
      {"a new release", [](App& a) { a.newTag = "v2.0"; }},
      {"the keyboard's ring", [](App& a) { a.focus.ring = true, a.focus.item = 1; }},
      {"the details close", [](App& a) { a.details = false, a.frame++; }},
      {"the done screen", [](App& a) { a.setScreen(scDone), a.focus.ring = false; }},
      {"the failure screen", [](App& a) { a.setScreen(scFail); }},
      {"the start screen", [](App& a) { a.setScreen(scStart), a.msg.clear(); }},
      {"the choices", [](App& a) { a.setScreen(scChoose); }},
      {"a choice ticked", [](App& a) { a.toggle("hd"); }},
      {"the cursor on the choice",
       [](App& a) {
         window::input().cursorX = static_cast<int>(60 * a.paint.k),
         window::input().cursorY = static_cast<int>(150 * a.paint.k);
       }},
      {"back to work",
       [](App& a) {
         a.setScreen(scWork), a.details = true;
         window::input().cursorX = window::input().cursorY = -1;
       }},
  };
  for (double k : {1.0, 1.5}) {
    auto kept = makeApp(k), whole = makeApp(k);
    for (App* a : {kept.get(), whole.get()}) {
      a->setScreen(scWork), a->progress.steps = 11, a->progress.step = 3,
                            a->progress.stepText = "Compiling";
      a->progress.start = std::chrono::system_clock::now() + std::chrono::hours(1);
      a->progress.takeLines(std::vector<std::string>{"first line", ""});
      a->launchers = {"root/marrowvale/Marrow Vale (brasken).sh"};
      a->progress.reason = "The setup stopped with exit code 2.";
      a->m.Choices = {choice{"hd", "HD textures", ""}};
    }
    lines = {"first line", ""};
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
      SCOPED_TRACE(what + text::strf(" at scale %g", k));
      // Each change once, to both records.
      std::vector<std::string> was = lines;
      change(*kept);
      std::vector<std::string> now = lines;
      lines = was;
      change(*whole);
      lines = now;
      kept->progress.takeLines(lines);
      whole->progress.takeLines(lines);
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
  expectRects(a->paint.hits(), {{674, 162, 844, 202}, {674, 288, 844, 328}});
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
    expectRects(a->paint.hits(),
                {{674, 162, 844, 202}, {674, 288, 844, 328}, {634, 478, 864, 532}});
    // The folder shows in mono at (56, 190), non-ASCII letters and all.
    Canvas want(1);
    paintAs(*a, want, [&](Painter& p) { p.card(120, 120, "YOUR GAME"); });
    paintAs(*a, want, [&](Painter& p) { p.text(a->st.Game, 56, 190, 13, mono, dim); });
    EXPECT_TRUE(sameRegion(c, want, 56, 186, 660, 210));
    EXPECT_FALSE(c.ink(56, 186, 660, 210, panel).empty());

    Canvas ref(1);
    paintAs(*a, ref, [&](Painter& p) {
      p.button(634, 478, 230, 54, choices ? "Choose what to build" : "Build my brasken",
               Role::primary, true, [] {});
    });
    EXPECT_TRUE(sameRegion(c, ref, 634, 478, 864, 532)) << "choices " << choices;

    // Without choices the action starts a build, which the build tests cover.
    if (choices) {
      a->paint.hits()[2].fn();
      EXPECT_EQ(a->scr(), scChoose);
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
  auto lines = a->paint.wrap(game::perOS(a->m.Note, osKey), 15, regular, 828);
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
  ASSERT_EQ(rects(one->paint.hits()).size(), rects(two->paint.hits()).size());
  expectRects(two->paint.hits(), rects(one->paint.hits()));
  EXPECT_EQ(c2.img.w, 1800);
  EXPECT_COLOUR(c2.px(124, 334), good);
  EXPECT_COLOUR(c2.px(124 + 8, 334), good);
  EXPECT_COLOUR(c2.px(124 + 11, 334), panel);
  EXPECT_COLOUR(c2.px(1799, 191), two->accent);
  // A click at device (1500, 1000) lands on the main button at logical (750, 500).
  window::input().cursorX = 1500, window::input().cursorY = 1000;
  Canvas again(2);
  two->Draw(again.img);
  EXPECT_TRUE(two->paint.hover());
  EXPECT_COLOUR(again.px(1280, 962), ui::lighten(two->accent, 24));
}

}  // namespace

}  // namespace brasken
