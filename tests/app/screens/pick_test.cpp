// The all-games picker, rendered into images without a window: its chips, grid, scrolling and
// search, by colours at known points, the registered hit rectangles and its keys.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "base/i18n.h"
#include "base/text.h"
#include "canvas.h"
#include "codehost.h"
#include "platform/os.h"
#include "testutil.h"
#include "ui/painter.h"

namespace brasken {

namespace {

#define EXPECT_COLOUR(got, want) EXPECT_EQ(hex(got), hex(want))

// ---------------------------------------------------------------------------------------------
// Game picker

TEST(Platforms, MostFrequentFirstTiesByFirstAppearance) {
  struct {
    std::vector<std::string> in, want;
  } cases[] = {
      {{"B", "A", "A", "B", "C", "C", "C"}, {"C", "B", "A"}},
      {{}, {}},
      {{"PC", "pc", "PC"}, {"PC", "pc"}},  // compared exactly
      {{"", "N64", ""}, {"", "N64"}},      // an empty platform is one too
      {{"X", "Y", "Z"}, {"X", "Y", "Z"}},
  };
  for (const auto& t : cases) EXPECT_EQ(ui::platforms(catalog(t.in)), t.want);
}

TEST(Pick, ChipsGridAndFilter) {
  auto a = makeApp();
  a->games = catalog({"B", "A", "A", "B", "C", "C", "C"});
  a->picker.isBuilt.assign(7, false);
  a->setScreen(scPick);
  Canvas c(1);
  a->Draw(c.img);

  // Chips: All games, C, B, A, each its label's width plus 28, 8 apart.
  std::vector<rect> want;
  double x = 36;
  for (std::string label : {"All games", "C", "B", "A"}) {
    double w = a->paint.width(label, 15, regular) + 28;
    want.push_back(rect{static_cast<int>(x), 110, static_cast<int>(x + w), 142});
    x += w + 8;
  }
  for (int n = 0; n < 7; n++)
    want.push_back(rect{n % 3 * 280 + 36, n / 3 * 38 + 158, n % 3 * 280 + 304, n / 3 * 38 + 190});
  EXPECT_EQ(show(rects(a->paint.hits())), show(want));
  EXPECT_COLOUR(c.at(40, 126), a->accent);  // "All games" is the filter
  EXPECT_COLOUR(c.at(want[1].minX + 3, 126), edge);
  EXPECT_TRUE(showsButton(*a, c, 36, 158, 268, 32, "Game 0", false, true));

  // Filter C: its three games fill the grid from the top left.
  a->paint.hits()[1].fn();
  EXPECT_EQ(a->picker.plat, "C");
  Canvas f(1);
  a->Draw(f.img);
  ASSERT_EQ(a->paint.hits().size(), 4u + 3u);
  EXPECT_RECTS(std::vector<hit>(a->paint.hits().begin() + 4, a->paint.hits().end()),
               ({{36, 158, 304, 190}, {316, 158, 584, 190}, {596, 158, 864, 190}}));
  EXPECT_TRUE(showsButton(*a, f, 36, 158, 268, 32, "Game 4", false, true));
  EXPECT_TRUE(showsButton(*a, f, 596, 158, 268, 32, "Game 6", false, true));
  EXPECT_COLOUR(f.at(want[1].minX + 3, 126), a->accent);
  EXPECT_COLOUR(f.at(40, 126), edge);
  EXPECT_COLOUR(f.at(40, 200), bg);

  a->paint.hits()[1].fn();  // the chip already chosen
  EXPECT_EQ(a->picker.plat, "C");
  a->paint.hits()[0].fn();
  EXPECT_EQ(a->picker.plat, "");
}

TEST(Pick, EmptyPlatformIsASecondAllGamesChip) {
  auto a = makeApp();
  a->games = catalog({"PC", "", "PC"});
  a->setScreen(scPick);
  a->picker.plat = "PC";
  Canvas c(1);
  a->Draw(c.img);
  double w = a->paint.width("All games", 15, regular) + 28,
         pc = a->paint.width("PC", 15, regular) + 28;
  // All games, PC, then the empty platform, labelled All games again.
  EXPECT_TRUE(showsButton(*a, c, 36 + w + 8 + pc + 8, 110, w, 32, "All games", false, true));
  ASSERT_EQ(a->paint.hits().size(), 3u + 2u);
  a->paint.hits()[2].fn();
  EXPECT_EQ(a->picker.plat, "");
}

TEST(Pick, BuiltGamesCarryADot) {
  TempDir tmp;
  ScopedEnv env({{"XDG_CONFIG_HOME", tmp.path()}});
  tmp.write("brasken-launcher/game0.json", R"({"built": "abc123"})");
  tmp.write("brasken-launcher/game1.json", R"({"built": ""})");
  tmp.write("brasken-launcher/game2.json", R"({"built": "abc)");
  tmp.write("brasken-launcher/game4.json", R"({"root": "x", "built": "v1"})");

  auto a = makeApp();
  a->games = catalog({"PC", "PC", "PC", "PC", "N64"});
  a->accent = ui::rgb(0x3c9a2e);
  a->msg = "left over";
  a->toPicker();
  EXPECT_EQ(a->picker.isBuilt, (std::vector<bool>{true, false, false, false, true}));
  EXPECT_EQ(a->scr(), scPick);
  EXPECT_EQ(a->msg, "");
  EXPECT_COLOUR(a->accent, ui::rgb(0xd0342c));
  EXPECT_EQ(a->m.Title, "");
  EXPECT_EQ(a->m.Repo, "");

  Canvas c(1);
  a->Draw(c.img);
  for (int n = 0; n < 5; n++) {
    double x = n % 3 * 280 + 36, y = n / 3 * 38 + 158;
    EXPECT_COLOUR(c.at(x + 14, y + 16), n == 0 || n == 4 ? good : edge) << n;
    EXPECT_COLOUR(c.at(x + 14 + 6, y + 16), edge) << n;
  }
  // The filter hides game 4 and its dot; game 0 keeps its own.
  a->picker.plat = "PC";
  Canvas pc(1);
  a->Draw(pc.img);
  EXPECT_COLOUR(pc.at(50, 174), good);
  EXPECT_COLOUR(pc.at(316 + 14, 196 + 16), bg);

  // A deleted state file loses the dot at the next return to the picker.
  os::removeFile(tmp.path() + "/brasken-launcher/game0.json");
  a->toPicker();
  EXPECT_EQ(a->picker.isBuilt, (std::vector<bool>{false, false, false, false, true}));
}

// The games a frame laid out, by their titles, in order.
std::vector<std::string> gamesShown(App& a) {
  std::vector<std::string> out;
  for (const auto& h : a.paint.hits())
    if (h.tag >= 0) out.push_back(h.label);
  return out;
}

TEST(Pick, ManyGamesScrollByWholeRows) {
  auto a = makeApp();
  a->games = catalog(std::vector<std::string>(120, "PC"));
  a->picker.isBuilt.assign(120, false);
  a->picker.isBuilt[100] = true;
  a->setScreen(scPick);
  Canvas c(1);
  a->Draw(c.img);
  // Chips on one row: the grid from 158, ten rows above the message line, and a bar.
  EXPECT_EQ(a->picker.rows, 10);
  EXPECT_EQ(a->picker.allRows, 40);
  std::vector<std::string> shown = gamesShown(*a);
  ASSERT_EQ(shown.size(), 30u);
  EXPECT_EQ(shown.front(), "Game 0");
  EXPECT_EQ(shown.back(), "Game 29");
  const hit& bar = a->paint.hits().back();
  EXPECT_FALSE(bar.focusable);
  EXPECT_EQ(bar.r.minY, 158);
  EXPECT_EQ(bar.r.maxY, 158 + 10 * 38 - 6);
  EXPECT_COLOUR(c.at(875, 170), edge);  // the thumb at the top
  EXPECT_COLOUR(c.at(875, 520), panel);

  struct Step {
    std::vector<window::KeyPress> keys;
    int wheel;
    int64_t top;
  };
  auto key = [](window::Key k) { return window::KeyPress{k, false, false, {}}; };
  const Step steps[] = {
      {{}, -2, 6},                          // two notches, three rows each
      {{key(window::keyPageDown)}, 0, 16},  // a page is the rows in view
      {{key(window::keyEnd)}, 0, 30},       // the last ten rows
      {{}, -5, 30},                         // and no further
      {{key(window::keyPageUp)}, 0, 20},
      {{}, 1, 17},
      {{key(window::keyHome)}, 0, 0},
      {{}, 4, 0},
  };
  for (const auto& s : steps) {
    auto& in = window::input();
    in = window::Input{};
    in.keys = s.keys;
    in.wheel = s.wheel;
    a->Update();
    EXPECT_EQ(a->picker.top, s.top) << s.wheel;
    Canvas f(1);
    a->Draw(f.img);
  }

  // The rows in view are the games hit; the 101st keeps its dot where it is shown.
  a->picker.top = 32;
  Canvas f(1);
  a->Draw(f.img);
  shown = gamesShown(*a);
  EXPECT_EQ(shown.front(), "Game 90");
  EXPECT_EQ(shown.back(), "Game 119");
  EXPECT_EQ(a->paint.hits()[2].r.minY, 158);
  EXPECT_COLOUR(f.at(316 + 14, 158 + 38 * 3 + 16), good);  // Game 100: row 3, second column
  EXPECT_COLOUR(f.at(36 + 14, 158 + 38 * 3 + 16), edge);
}

TEST(Pick, CopiedButtonsAreTheButtonsDrawnInPlace) {
  std::vector<std::string> plats;
  for (int i = 0; i < 60; i++) plats.push_back(i % 3 ? "N64" : "PlayStation Portable");
  for (double k : {1.0, 1.25, 1.5, 2.0, 3.0}) {
    auto copied = makeApp(k), drawn = makeApp(k);
    drawn->paint.stampsAllowed = false;
    for (App* a : {copied.get(), drawn.get()}) {
      a->games = catalog(plats);
      (*a->games)[4].Title = "Ærø Crâne Łódź — a title far too long for its button, cut short";
      a->setScreen(scPick);
      a->picker.plat = "N64";
    }
    hover(400, 200, k);  // one game lit by the cursor
    for (int frame = 0; frame < 3; frame++) {
      Canvas a(k), b(k);
      copied->Draw(a.img);
      drawn->Draw(b.img);
      EXPECT_TRUE(sameRegion(a, b, 0, 0, 900, 580)) << "scale " << k << ", frame " << frame;
      if (frame == 1) hover(-1, -1, 1);
    }
    EXPECT_GT(copied->paint.pictures(), 0u);
    EXPECT_EQ(drawn->paint.pictures(), 0u);
  }
}

TEST(Pick, TypingFiltersWithThePlatformAndEscClears) {
  auto a = makeApp();
  std::vector<std::string> plats;
  for (int i = 0; i < 120; i++) plats.push_back(i % 2 ? "N64" : "PC");
  a->games = catalog(plats);
  (*a->games)[11].Title = "Été 11";
  a->setScreen(scPick);
  auto type = [&](std::vector<window::KeyPress> keys) {
    auto& in = window::input();
    in = window::Input{};
    in.keys = std::move(keys);
    a->Update();
    Canvas f(1);
    a->Draw(f.img);
  };
  auto text = [](const std::string& t) {
    return window::KeyPress{window::keyText, false, false, t};
  };
  auto key = [](window::Key k) { return window::KeyPress{k, false, false, {}}; };
  a->picker.top = 5;
  // Blanks never start a search; control bytes are dropped; case and accents are ignored.
  type({text(" "), key(window::keySpace), text("GAME \x01"), text("1")});
  EXPECT_EQ(a->picker.search, "GAME 1");
  EXPECT_EQ(a->picker.top, 0);
  EXPECT_EQ(gamesShown(*a).size(), 30u);  // Game 1, 10, 12-19 (11 is Été now), 100-119
  type({text("1")});
  EXPECT_EQ(gamesShown(*a).size(), 10u);
  EXPECT_EQ(gamesShown(*a).front(), "Game 110");
  // Renumbered from the top left, under the search line; the chips come first.
  EXPECT_EQ(a->paint.hits()[3].r.minX, 36);
  EXPECT_EQ(a->paint.hits()[3].r.minY, 186);
  EXPECT_EQ(a->paint.hits()[4].r.minX, 316);
  type(std::vector<window::KeyPress>(7, key(window::keyBackspace)));
  EXPECT_EQ(a->picker.search, "");
  type({text("ete")});
  EXPECT_EQ(a->picker.search, "ete");
  EXPECT_EQ(gamesShown(*a), std::vector<std::string>{"Été 11"});
  // The platform chip and the search together.
  a->picker.plat = "PC";
  type({});
  EXPECT_TRUE(gamesShown(*a).empty());
  Canvas none(1);
  a->Draw(none.img);
  EXPECT_NE(hex(none.at(40, 195)), hex(bg));  // the dim "No game matches" line
  // Esc clears the search (and only then would it go back).
  type({key(window::keyEscape)});
  EXPECT_EQ(a->picker.search, "");
  EXPECT_EQ(gamesShown(*a).size(), 30u);
  EXPECT_EQ(a->paint.hits()[3].r.minY, 158);
}

TEST(Pick, TextBeingComposedShowsOnTheSearchLine) {
  // An input method's composition shows after the search, underlined, before it searches; once
  // committed it is typed text like any.
  for (double k : {1.0, 2.0}) {
    SCOPED_TRACE(k);
    auto a = makeApp(k);
    a->games = catalog({"PC", "PC"});
    a->setScreen(scPick);
    auto& in = window::input();
    in = window::Input{};
    in.composing = "ga";
    a->Update();
    EXPECT_EQ(a->picker.composing, "ga");
    EXPECT_EQ(a->picker.search, "");
    Canvas c(k);
    a->Draw(c.img);
    EXPECT_EQ(gamesShown(*a).size(), 2u) << "a composition does not search yet";
    Canvas want(k);
    paintAs(*a, want, [&](Painter& p) {
      p.text("Search: ga", 36, 154, 15, regular, ink);
      double end = 36 + p.width("Search: ga", 15, regular);
      double w = p.width("ga", 15, regular);
      p.block(end - w, 172, w, 1, ink);
      p.block(end + 2, 156, 1.5, 18, ink);
    });
    EXPECT_TRUE(sameRegion(c, want, 0, 148, LW, 178));
    // The input method's candidates go to the search line.
    EXPECT_EQ(a->picker.typing.minY, 152);
    EXPECT_EQ(a->picker.typing.maxY, 176);

    in = window::Input{};
    in.keys = {window::KeyPress{window::keyText, false, false, "Game 1"}};
    a->Update();
    EXPECT_EQ(a->picker.composing, "");
    EXPECT_EQ(a->picker.search, "Game 1");
    Canvas after(k);
    a->Draw(after.img);
    EXPECT_EQ(gamesShown(*a).size(), 1u);
  }
}

TEST(Pick, InAMirroredWindowTheCaretFollowsWhatIsTyped) {
  // In Arabic the search line is mirrored. A Latin search keeps its own order at the line's far
  // end, so the caret and the composition sit at its end beside the label; an Arabic search
  // ends at the far end. Expected: the same line drawn unmirrored where the window shows it.
  ASSERT_TRUE(i18n::use("ar", i18n::builtIn()));
  struct {
    std::string search, composing;
    bool latin;
  } cases[] = {{"Vale", "", true}, {"Va", "le", true}, {"", "ga", true}, {"عظم", "", false}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.search + "|" + t.composing);
    auto a = makeApp();
    a->games = catalog({"PC", "PC"});
    a->setScreen(scPick);
    a->picker.search = t.search;
    auto& in = window::input();
    in = window::Input{};
    in.composing = t.composing;
    a->Update();
    Canvas c(1);
    a->Draw(c.img);

    Canvas want(1);
    paintAs(*a, want, [&](Painter& p) {
      std::string typed = t.search + t.composing;
      std::string line = i18n::tr("Search: {text}", {{"text", typed}});
      double left = 864 - p.width(line, 15, regular);
      p.text(line, left, 154, 15, regular, ink);
      double typedEnd = t.latin ? left + p.width(typed, 15, regular) : left;
      if (!t.composing.empty()) {
        double w = p.width(t.composing, 15, regular);
        p.block(t.latin ? typedEnd - w : left, 172, w, 1, ink);
      }
      p.block(t.latin ? typedEnd + 2 : left - 3.5, 156, 1.5, 18, ink);
    });
    EXPECT_TRUE(sameRegion(c, want, 0, 148, LW, 178));
  }
  window::input() = window::Input{};
  ASSERT_TRUE(i18n::use("en", {}));
}

}  // namespace

}  // namespace brasken
