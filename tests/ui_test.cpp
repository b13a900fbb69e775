// The target choice screen, the all-games picker and the screenshot mode, rendered into images
// without a window: colours at known points, the registered hit rectangles, and what their
// actions do to the record. Picks go to the fake code host on 127.0.0.1.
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
#include "base/text.h"
#include "canvas.h"
#include "codehost.h"
#include "platform/os.h"
#include "testutil.h"
#include "ui/draw.h"

namespace {

#define EXPECT_COLOUR(got, want) EXPECT_EQ(hex(got), hex(want))

const Colour white{255, 255, 255, 255};

void hover(double x, double y, double k) {
  window::input().cursorX = static_cast<int>(x * k);
  window::input().cursorY = static_cast<int>(y * k);
}

std::vector<rect> rects(const std::vector<hit>& hs) {
  std::vector<rect> out;
  for (const auto& h : hs) out.push_back(h.r);
  return out;
}

std::string show(const std::vector<rect>& rs) {
  std::string s;
  for (const auto& r : rs) s += strf("{%d,%d,%d,%d} ", r.minX, r.minY, r.maxX, r.maxY);
  return s;
}
#define EXPECT_RECTS(hs, ...) EXPECT_EQ(show(rects(hs)), show(std::vector<rect> __VA_ARGS__))

// A button as the screen should have drawn it, for comparing regions.
bool showsButton(App& a, Canvas& c, double x, double y, double w, double h,
                 const std::string& label, bool primary, bool on) {
  Canvas want(c.k);
  App& b = a;
  auto hits = b.nextHits;
  bool hovered = b.hover;
  b.button(want.img, x, y, w, h, label, primary, on, [] {});
  b.nextHits = hits;
  b.hover = hovered;
  return sameRegion(c, want, x, y, x + w, y + h);
}

std::vector<choice> choices(int n) {
  std::vector<choice> out;
  for (int i = 0; i < n; i++)
    out.push_back({strf("c%d", i), strf("Target %d", i), i % 2 ? "" : "A short note"});
  return out;
}

// ---------------------------------------------------------------------------------------------
// Target choice screen

TEST(Choose, CardsBoxesTicksAndHits) {
  for (double k : {1.0, 2.0}) {
    SCOPED_TRACE(strf("k %g", k));
    auto a = makeApp(k);
    a->scr = scChoose;
    a->m.Choices = choices(5);
    a->st.Picked = std::vector<std::string>{"c1", "c4"};
    Canvas c(k);
    a->Draw(c.img);

    // Five cards, Back, the select button, the build button, in drawing order.
    EXPECT_RECTS(a->nextHits, ({{36, 180, 302, 236},
                                {313, 180, 579, 236},
                                {590, 180, 856, 236},
                                {36, 244, 302, 300},
                                {313, 244, 579, 300},
                                {36, 518, 196, 558},
                                {208, 518, 368, 558},
                                {664, 510, 864, 564}}));
    const double xs[] = {36, 313, 590, 36, 313}, ys[] = {180, 180, 180, 244, 244};
    for (int i = 0; i < 5; i++) {
      SCOPED_TRACE(strf("card %d", i));
      double x = xs[i], y = ys[i];
      bool ticked = i == 1 || i == 4;
      EXPECT_COLOUR(c.at(x + 2, y + 28), panel);
      EXPECT_COLOUR(c.at(x + 264, y + 28), panel);
      EXPECT_COLOUR(c.at(x + 0.3, y + 0.3), bg);  // rounded corner
      // The box; its top edge row is clear of the tick.
      EXPECT_COLOUR(c.at(x + 25, y + 18), ticked ? a->accent : edge);
      EXPECT_COLOUR(c.at(x + 12, y + 28), panel);
      EXPECT_COLOUR(c.at(x + 38, y + 28), panel);
      int whites = c.count(x + 14, y + 17, x + 36, y + 39, white);
      if (ticked) {
        // Both strokes: white on the short leg's middle and on the long leg's middle.
        EXPECT_COLOUR(c.at(x + 14 + 7.5, y + 17 + 13.5), white);
        EXPECT_COLOUR(c.at(x + 14 + 13.5, y + 17 + 11), white);
        EXPECT_GT(whites, 10 * k * k);
        // Joined at the corner, not notched below it.
        if (k == 2) {
          EXPECT_COLOUR(c.at(x + 14 + 10.2, y + 17 + 16.7), white);
        }
      } else {
        EXPECT_EQ(whites, 0);
      }
    }
    EXPECT_COLOUR(c.at(307, 200), bg);  // between the columns
    EXPECT_COLOUR(c.at(100, 240), bg);  // between the rows
    EXPECT_COLOUR(c.at(100, 310), bg);  // no sixth card

    a->nextHits[1].fn();  // untick the second
    EXPECT_EQ(a->st.Picked, (std::vector<std::string>{"c4"}));
    a->nextHits[5].fn();
    EXPECT_EQ(a->scr, scStart);
  }
}

TEST(Choose, HoverLightensTheCardUnderTheCursor) {
  struct {
    double x, y;
    int card;  // -1 for none
  } cases[] = {{40, 200, 0},  {301, 235, 0},  {302, 200, -1},
               {313, 180, 1}, {400, 236, -1}, {590, 179, -1}};
  for (double k : {1.0, 2.0}) {
    for (const auto& t : cases) {
      SCOPED_TRACE(strf("k %g at %g,%g", k, t.x, t.y));
      auto a = makeApp(k);
      a->scr = scChoose;
      a->m.Choices = choices(3);
      hover(t.x, t.y, k);
      Canvas c(k);
      a->Draw(c.img);
      EXPECT_EQ(a->hover, t.card >= 0);
      for (int i = 0; i < 3; i++)
        EXPECT_COLOUR(c.at(36 + 277 * i + 2, 208), i == t.card ? rgb(0x262b37) : panel);
    }
  }
}

TEST(Choose, LabelAndNotePlaces) {
  auto a = makeApp();
  a->scr = scChoose;
  const std::string longer = "A label much too long for its card, cut in the middle";
  a->m.Choices = {{"a", "With a note", "Its note"},
                  {"b", "Without a note", ""},
                  {"c", longer, "And a note that is also far too long to fit on one card line"}};
  Canvas c(1);
  a->Draw(c.img);

  // The two cards as they should look: the label 8 lower without a note.
  Canvas want(1);
  a->round(want.img, 36, 180, 266, 56, 8, panel);
  a->round(want.img, 50, 197, 22, 22, 5, edge);
  a->text(want.img, "With a note", 84, 190, 16, bold, ink);
  a->text(want.img, "Its note", 84, 212, 12, regular, dim);
  a->round(want.img, 313, 180, 266, 56, 8, panel);
  a->round(want.img, 327, 197, 22, 22, 5, edge);
  a->text(want.img, "Without a note", 361, 198, 16, bold, ink);
  EXPECT_TRUE(sameRegion(c, want, 30, 176, 585, 240));

  // Too wide: both lines are shortened to 206 from x 638.
  EXPECT_LE(c.inkRight(638, 186, 850, 210, panel), 638 + 206);
  EXPECT_LE(c.inkRight(638, 210, 850, 232, panel), 638 + 206);
  EXPECT_GT(c.count(700, 186, 844, 210, ink), 0);
  EXPECT_GT(c.count(700, 210, 844, 232, dim), 0);
}

TEST(Choose, SelectButtonAndBuildFollowTheRealChoices) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> picked;
    const char* select;
    const char* build;                              // "" when off
    std::optional<std::vector<std::string>> after;  // Picked after the select button
  };
  const std::vector<std::string> every = {"c0", "c1", "c2"};
  const Case cases[] = {
      {"never set", std::nullopt, "Select all", "", every},
      {"emptied", std::vector<std::string>{}, "Select all", "", every},
      {"one", std::vector<std::string>{"c2"}, "Select all", "Build 1", every},
      {"unknown only", std::vector<std::string>{"gone", "old"}, "Select all", "", every},
      {"one and unknown", std::vector<std::string>{"gone", "c1", "old"}, "Select all", "Build 1",
       every},
      {"all, reordered", std::vector<std::string>{"c2", "c0", "c1"}, "Select none", "Build 3",
       std::nullopt},
      {"all and unknown", std::vector<std::string>{"gone", "c0", "c1", "c2"}, "Select none",
       "Build 3", std::nullopt},
      {"duplicates", std::vector<std::string>{"c0", "c0", "c1"}, "Select all", "Build 2", every},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    auto a = makeApp();
    a->scr = scChoose;
    a->m.Choices = choices(3);
    a->st.Picked = t.picked;
    Canvas c(1);
    a->Draw(c.img);
    bool on = *t.build != '\0';
    EXPECT_TRUE(showsButton(*a, c, 208, 518, 160, 40, t.select, false, true));
    EXPECT_TRUE(showsButton(*a, c, 664, 510, 200, 54, on ? t.build : "Build", true, on));
    ASSERT_EQ(a->nextHits.size(), on ? 6u : 5u);
    a->nextHits[4].fn();
    EXPECT_EQ(a->st.Picked, t.after);
  }
}

TEST(Choose, NoneSavesNullWhileUntickingSavesAnEmptyList) {
  auto a = makeApp();
  a->m.Choices = choices(2);
  a->toggle("c0");
  a->toggle("c1");
  a->toggle("c0");
  a->toggle("c1");
  ASSERT_TRUE(a->st.Picked.has_value());
  EXPECT_NE(encodeState(a->st).find("\"picked\": []"), std::string::npos);

  a->scr = scChoose;
  a->toggle("c0");
  a->toggle("c1");
  Canvas c(1);
  a->Draw(c.img);
  a->nextHits[3].fn();  // "Select none"
  EXPECT_NE(encodeState(a->st).find("\"picked\": null"), std::string::npos);
}

TEST(Choose, ToggleRemovesTheFirstEqualEntryOnly) {
  struct {
    std::vector<std::string> before;
    std::string id;
    std::vector<std::string> after;
  } cases[] = {
      {{"a", "b", "c"}, "b", {"a", "c"}},
      {{"a", "b", "c"}, "a", {"b", "c"}},
      {{"a", "b"}, "c", {"a", "b", "c"}},
      {{"a", "b", "a"}, "a", {"b", "a"}},
      {{}, "", {""}},
  };
  for (const auto& t : cases) {
    auto a = makeApp();
    a->st.Picked = t.before;
    a->toggle(t.id);
    EXPECT_EQ(a->st.Picked, t.after) << t.id;
  }
}

// ---------------------------------------------------------------------------------------------
// Game picker

std::vector<entry> catalog(const std::vector<std::string>& plats) {
  std::vector<entry> out;
  for (size_t i = 0; i < plats.size(); i++)
    out.push_back({strf("quenby/game%zu", i), strf("Game %zu", i), plats[i]});
  return out;
}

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
  for (const auto& t : cases) EXPECT_EQ(platforms(catalog(t.in)), t.want);
}

TEST(Pick, ChipsGridAndFilter) {
  auto a = makeApp();
  a->games = catalog({"B", "A", "A", "B", "C", "C", "C"});
  a->isBuilt.assign(7, false);
  a->scr = scPick;
  Canvas c(1);
  a->Draw(c.img);

  // Chips: All games, C, B, A, each its label's width plus 28, 8 apart.
  std::vector<rect> want;
  double x = 36;
  for (std::string label : {"All games", "C", "B", "A"}) {
    double w = a->width(label, 15, regular) + 28;
    want.push_back(rect{static_cast<int>(x), 110, static_cast<int>(x + w), 142});
    x += w + 8;
  }
  for (int n = 0; n < 7; n++)
    want.push_back(rect{n % 3 * 280 + 36, n / 3 * 38 + 158, n % 3 * 280 + 304, n / 3 * 38 + 190});
  EXPECT_EQ(show(rects(a->nextHits)), show(want));
  EXPECT_COLOUR(c.at(40, 126), a->accent);  // "All games" is the filter
  EXPECT_COLOUR(c.at(want[1].minX + 3, 126), edge);
  EXPECT_TRUE(showsButton(*a, c, 36, 158, 268, 32, "Game 0", false, true));

  // Filter C: its three games fill the grid from the top left.
  a->nextHits[1].fn();
  EXPECT_EQ(a->plat, "C");
  Canvas f(1);
  a->Draw(f.img);
  ASSERT_EQ(a->nextHits.size(), 4u + 3u);
  EXPECT_RECTS(std::vector<hit>(a->nextHits.begin() + 4, a->nextHits.end()),
               ({{36, 158, 304, 190}, {316, 158, 584, 190}, {596, 158, 864, 190}}));
  EXPECT_TRUE(showsButton(*a, f, 36, 158, 268, 32, "Game 4", false, true));
  EXPECT_TRUE(showsButton(*a, f, 596, 158, 268, 32, "Game 6", false, true));
  EXPECT_COLOUR(f.at(want[1].minX + 3, 126), a->accent);
  EXPECT_COLOUR(f.at(40, 126), edge);
  EXPECT_COLOUR(f.at(40, 200), bg);

  a->nextHits[1].fn();  // the chip already chosen
  EXPECT_EQ(a->plat, "C");
  a->nextHits[0].fn();
  EXPECT_EQ(a->plat, "");
}

TEST(Pick, EmptyPlatformIsASecondAllGamesChip) {
  auto a = makeApp();
  a->games = catalog({"PC", "", "PC"});
  a->scr = scPick;
  a->plat = "PC";
  Canvas c(1);
  a->Draw(c.img);
  double w = a->width("All games", 15, regular) + 28, pc = a->width("PC", 15, regular) + 28;
  // All games, PC, then the empty platform, labelled All games again.
  EXPECT_TRUE(showsButton(*a, c, 36 + w + 8 + pc + 8, 110, w, 32, "All games", false, true));
  ASSERT_EQ(a->nextHits.size(), 3u + 2u);
  a->nextHits[2].fn();
  EXPECT_EQ(a->plat, "");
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
  a->accent = rgb(0x3c9a2e);
  a->msg = "left over";
  a->toPicker();
  EXPECT_EQ(a->isBuilt, (std::vector<bool>{true, false, false, false, true}));
  EXPECT_EQ(a->scr, scPick);
  EXPECT_EQ(a->msg, "");
  EXPECT_COLOUR(a->accent, rgb(0xd0342c));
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
  a->plat = "PC";
  Canvas pc(1);
  a->Draw(pc.img);
  EXPECT_COLOUR(pc.at(50, 174), good);
  EXPECT_COLOUR(pc.at(316 + 14, 196 + 16), bg);

  // A deleted state file loses the dot at the next return to the picker.
  removeFile(tmp.path() + "/brasken-launcher/game0.json");
  a->toPicker();
  EXPECT_EQ(a->isBuilt, (std::vector<bool>{false, false, false, false, true}));
}

// The games a frame laid out, by their titles, in order.
std::vector<std::string> gamesShown(App& a) {
  std::vector<std::string> out;
  for (const auto& h : a.nextHits)
    if (h.tag >= 0) out.push_back(h.label);
  return out;
}

TEST(Pick, ManyGamesScrollByWholeRows) {
  auto a = makeApp();
  a->games = catalog(std::vector<std::string>(120, "PC"));
  a->isBuilt.assign(120, false);
  a->isBuilt[100] = true;
  a->scr = a->focusScreen = scPick;
  Canvas c(1);
  a->Draw(c.img);
  // Chips on one row: the grid from 158, ten rows above the message line, and a bar.
  EXPECT_EQ(a->pickRows, 10);
  EXPECT_EQ(a->pickAllRows, 40);
  std::vector<std::string> shown = gamesShown(*a);
  ASSERT_EQ(shown.size(), 30u);
  EXPECT_EQ(shown.front(), "Game 0");
  EXPECT_EQ(shown.back(), "Game 29");
  const hit& bar = a->nextHits.back();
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
    EXPECT_EQ(a->pickTop, s.top) << s.wheel;
    Canvas f(1);
    a->Draw(f.img);
  }

  // The rows in view are the games hit; the 101st keeps its dot where it is shown.
  a->pickTop = 32;
  Canvas f(1);
  a->Draw(f.img);
  shown = gamesShown(*a);
  EXPECT_EQ(shown.front(), "Game 90");
  EXPECT_EQ(shown.back(), "Game 119");
  EXPECT_EQ(a->nextHits[2].r.minY, 158);
  EXPECT_COLOUR(f.at(316 + 14, 158 + 38 * 3 + 16), good);  // Game 100: row 3, second column
  EXPECT_COLOUR(f.at(36 + 14, 158 + 38 * 3 + 16), edge);
}

TEST(Pick, CopiedButtonsAreTheButtonsDrawnInPlace) {
  std::vector<std::string> plats;
  for (int i = 0; i < 60; i++) plats.push_back(i % 3 ? "N64" : "PlayStation Portable");
  for (double k : {1.0, 1.25, 1.5, 2.0, 3.0}) {
    auto copied = makeApp(k), drawn = makeApp(k);
    drawn->stampsAllowed = false;
    for (App* a : {copied.get(), drawn.get()}) {
      a->games = catalog(plats);
      (*a->games)[4].Title = "Ærø Crâne Łódź — a title far too long for its button, cut short";
      a->scr = scPick;
      a->plat = "N64";
    }
    hover(400, 200, k);  // one game lit by the cursor
    for (int frame = 0; frame < 3; frame++) {
      Canvas a(k), b(k);
      copied->Draw(a.img);
      drawn->Draw(b.img);
      EXPECT_TRUE(sameRegion(a, b, 0, 0, 900, 580)) << "scale " << k << ", frame " << frame;
      if (frame == 1) hover(-1, -1, 1);
    }
    EXPECT_FALSE(copied->stamps.empty());
    EXPECT_TRUE(drawn->stamps.empty());
  }
}

TEST(Pick, TypingFiltersWithThePlatformAndEscClears) {
  auto a = makeApp();
  std::vector<std::string> plats;
  for (int i = 0; i < 120; i++) plats.push_back(i % 2 ? "N64" : "PC");
  a->games = catalog(plats);
  (*a->games)[11].Title = "Été 11";
  a->scr = a->focusScreen = scPick;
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
  a->pickTop = 5;
  // Blanks never start a search; control bytes are dropped; case and accents are ignored.
  type({text(" "), key(window::keySpace), text("GAME \x01"), text("1")});
  EXPECT_EQ(a->search, "GAME 1");
  EXPECT_EQ(a->pickTop, 0);
  EXPECT_EQ(gamesShown(*a).size(), 30u);  // Game 1, 10, 12-19 (11 is Été now), 100-119
  type({text("1")});
  EXPECT_EQ(gamesShown(*a).size(), 10u);
  EXPECT_EQ(gamesShown(*a).front(), "Game 110");
  // Renumbered from the top left, under the search line; the chips come first.
  EXPECT_EQ(a->nextHits[3].r.minX, 36);
  EXPECT_EQ(a->nextHits[3].r.minY, 186);
  EXPECT_EQ(a->nextHits[4].r.minX, 316);
  type(std::vector<window::KeyPress>(7, key(window::keyBackspace)));
  EXPECT_EQ(a->search, "");
  type({text("ete")});
  EXPECT_EQ(a->search, "ete");
  EXPECT_EQ(gamesShown(*a), std::vector<std::string>{"Été 11"});
  // The platform chip and the search together.
  a->plat = "PC";
  type({});
  EXPECT_TRUE(gamesShown(*a).empty());
  Canvas none(1);
  a->Draw(none.img);
  EXPECT_NE(hex(none.at(40, 195)), hex(bg));  // the dim "No game matches" line
  // Esc clears the search (and only then would it go back).
  type({key(window::keyEscape)});
  EXPECT_EQ(a->search, "");
  EXPECT_EQ(gamesShown(*a).size(), 30u);
  EXPECT_EQ(a->nextHits[3].r.minY, 158);
}

// Runs the frame loop's ticks until a queued action has run.
void tickUntilQueueRuns(App& a) {
  for (int i = 0; i < 2000; i++) {
    bool queued;
    {
      std::lock_guard lock(a.mu);
      queued = !a.later.empty();
    }
    if (queued) {
      a.Update();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FAIL() << "the pick task queued nothing";
}

class PickTask : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv env{{"XDG_CONFIG_HOME", tmp.path() + "/config"}, {"HOME", tmp.path() + "/home"}};
  std::string savedCommit = commit;
  codehost::Server host;
  std::unique_ptr<App> a = makeApp();

  void SetUp() override {
    a->games = std::vector<entry>{{"owner/name", "Sample Game", "PC"}};
    a->toPicker();
    a->releaseOf = [base = host.base()](const std::string& repo) {
      return releaseFrom(base, base + "/raw", repo);
    };
  }
  void TearDown() override { commit = savedCommit; }
};

TEST_F(PickTask, SuccessLoadsTheReleasedManifestAtItsTag) {
  host.route("/repos/owner/name/releases",
             codehost::body(R"([{"tag_name":"v3","draft":true},{"tag_name":"v2"}])"));
  host.route("/raw/owner/name/v2/launcher/launcher.json",
             codehost::body(R"({"title":"Sample Game","repo":"owner/name","accent":"#123456"})"));
  a->pick((*a->games)[0]);
  EXPECT_EQ(a->msg, "Getting Sample Game\u2026");
  tickUntilQueueRuns(*a);
  EXPECT_EQ(commit, "v2");
  EXPECT_EQ(a->msg, "");
  EXPECT_EQ(a->m.Title, "Sample Game");
  EXPECT_EQ(a->scr, scStart);
  EXPECT_COLOUR(a->accent, rgb(0x123456));
  EXPECT_EQ(a->stPath, tmp.path() + "/config/brasken-launcher/name.json");
}

TEST_F(PickTask, FailureStaysOnThePickerWithTheReason) {
  const std::string fiveDrafts =
      R"([{"tag_name":"a","draft":true},{"tag_name":"b","draft":true},{"tag_name":"c","draft":true},)"
      R"({"tag_name":"d","draft":true},{"tag_name":"e","draft":true}])";
  struct {
    const char* what;
    std::string list;
    codehost::Handler manifest;
    std::string msg;
  } cases[] = {
      {"five drafts", fiveDrafts, codehost::body("{}"),
       "Couldn't get Sample Game: owner/name has no release yet"},
      {"no manifest at the tag", R"([{"tag_name":"v2"}])", codehost::status(404, "Not Found"),
       "Couldn't get Sample Game: " + host.base() +
           "/raw/owner/name/v2/launcher/launcher.json: 404 Not Found"},
  };
  for (auto& t : cases) {
    SCOPED_TRACE(t.what);
    host.route("/repos/owner/name/releases", codehost::body(t.list));
    host.route("/raw/owner/name/v2/launcher/launcher.json", t.manifest);
    a->pick((*a->games)[0]);
    tickUntilQueueRuns(*a);
    EXPECT_EQ(a->msg, t.msg);
    EXPECT_EQ(a->scr, scPick);
    EXPECT_EQ(a->m.Title, "");
    EXPECT_EQ(commit, savedCommit);
  }
}

TEST_F(PickTask, AnAnswerAfterLeavingThePickerIsDropped) {
  host.route("/repos/owner/name/releases", codehost::body(R"([{"tag_name":"v2"}])"));
  host.route("/raw/owner/name/v2/launcher/launcher.json", codehost::body(R"({"title":"Late"})"));
  a->pick((*a->games)[0]);
  // Another game was loaded meanwhile, and its build may be running.
  a->m.Title = "Loaded";
  a->setScreen(scWork);
  tickUntilQueueRuns(*a);
  EXPECT_EQ(a->m.Title, "Loaded");
  EXPECT_EQ(a->scr, scWork);
  EXPECT_EQ(commit, savedCommit);
}

// ---------------------------------------------------------------------------------------------
// Screenshot mode

// Runs ticks as the frame loop does, each followed by `draws` frames, until Update ends the
// loop; gives the tick that ended it. check(frame) runs after each Update, before the frames.
// A message stands on the message line before every setup tick (the script must clear it),
// and every frame after a tick's first shows another message: a picture with either is wrong.
template <class F>
int64_t runLoop(App& a, Canvas& c, int draws, F check) {
  for (int i = 0; i < 200; i++) {
    if ((a.frame + 1) % 8 == 1) a.msg = "stale";
    if (a.Update()) return a.frame;
    check(a.frame);
    for (int d = 0; d < draws; d++) {
      std::string keep = a.msg;
      if (d > 0) a.msg = "second frame";
      a.Draw(c.img);
      a.msg = keep;
    }
  }
  return -1;
}

// What marks scene n in its picture: a logical point and its colour.
struct Mark {
  double x, y;
  Colour c;
};
std::vector<Mark> sceneMarks(const App& a) {
  const Colour logPanel = rgb(0x0a0c11);
  return {
      {62, 167, good},       // the game found
      {62, 167, warn},       // and not found
      {450, 400, bg},        // the progress screen, no panel
      {450, 400, logPanel},  // with the output panel
      {40, 200, a.accent},   // the first Play button
      {450, 480, logPanel},  // the failure screen's tail
      {61, 198, a.accent},   // the first card, ticked
  };
}

TEST(Shots, ScenesFollowTheScriptAndEachIsPicturedOnce) {
  mode_t mask = umask(0);
  umask(mask);
  for (double k : {1.0, 2.0}) {
    SCOPED_TRACE(strf("k %g", k));
    TempDir tmp;
    ScopedEnv env({{"TMPDIR", tmp.path() + "/t"}, {"HOME", tmp.path()}});
    auto a = makeApp(k);
    a->m.Game = {
        "Sample", {"Data/GAME.EXE|data/game.exe", "setup_*.exe", "a?c.dat"}, "Sample Steam", {}};
    a->m.Choices = choices(5);
    a->shots = tmp.path() + "/shots/deeper";
    Canvas c(k);
    std::vector<screen> seen;
    int64_t end = runLoop(*a, c, 2, [&](int64_t frame) {
      if (frame % 8 != 1) return;
      seen.push_back(a->scr);
      EXPECT_EQ(a->msg, "");
      if (frame == 1) {
        EXPECT_TRUE(a->m.isGame(a->st.Game)) << a->st.Game;
        EXPECT_EQ(a->found, "Found in your Steam library");
      }
      if (frame == 9) {
        EXPECT_EQ(a->st.Game, "");
      }
      if (frame == 17 || frame == 25) {
        EXPECT_EQ(a->details, frame == 25);
      }
      if (frame == 33) {
        ASSERT_EQ(a->launchers.size(), 2u);
        EXPECT_NE(a->launchers[0], a->launchers[1]);
        for (const auto& l : a->launchers) {
          EXPECT_EQ(dirOf(l), a->repoDir());
          EXPECT_TRUE(l.ends_with(" (brasken).cmd")) << l;
        }
      }
      if (frame == 41) {
        EXPECT_EQ(a->logPath, "x");
        EXPECT_FALSE(a->reason.empty());
        ASSERT_EQ(a->lines.size(), 15u);
        EXPECT_EQ(a->lines[8], "");
        EXPECT_TRUE(a->lines[9].starts_with("[1/11] "));
        for (int i = 10; i < 13; i++) EXPECT_TRUE(a->lines[i].starts_with("  ")) << i;
        EXPECT_EQ(a->lines[13], "");
        EXPECT_EQ(a->lines[14], "Setup stopped: " + a->reason);
      }
      if (frame == 49) {
        EXPECT_EQ(a->st.Picked, (std::vector<std::string>{"c0", "c4"}));
      }
      // The sample output and progress, in every scene.
      std::lock_guard lock(a->mu);
      ASSERT_GE(a->lines.size(), 8u);
      EXPECT_TRUE(a->lines[0].starts_with("[2/11] "));
      EXPECT_EQ(a->lines[1], "  Already in game\\ (skipping).");
      EXPECT_EQ(a->lines[2], "");
      EXPECT_TRUE(a->lines[3].starts_with("[3/11] "));
      EXPECT_EQ(a->lines[4], "  Already done (skipping).");
      EXPECT_EQ(a->lines[5], "");
      EXPECT_TRUE(a->lines[6].starts_with("[4/11] "));
      EXPECT_TRUE(a->lines[7].starts_with("  ") && a->lines[7].size() > 2);
      EXPECT_EQ(a->stepText, a->lines[6].substr(7));
      EXPECT_EQ(a->step, 4);
      EXPECT_EQ(a->steps, 11);
      auto ago = std::chrono::system_clock::now() - a->start;
      EXPECT_NEAR(std::chrono::duration<double>(ago).count(), 754, 2);
    });
    // Scenes 0 to 6; tick 57 sets quitting instead of scene 7 and the loop ends on tick 58.
    EXPECT_EQ(seen, (std::vector<screen>{scStart, scStart, scWork, scWork, scDone, scFail, scChoose,
                                         scChoose}));
    EXPECT_EQ(end, 58);
    EXPECT_EQ(a->shotN, 7);
    std::string sample = tmp.path() + "/t/SteamLibrary/steamapps/common/Sample Steam";
    EXPECT_TRUE(fileExists(sample + "/Data/GAME.EXE"));
    EXPECT_TRUE(fileExists(sample + "/setup_game.exe"));
    EXPECT_TRUE(fileExists(sample + "/axc.dat"));

    auto marks = sceneMarks(*a);
    for (int n = 0; n < 7; n++) {
      SCOPED_TRACE(strf("picture %d", n));
      Surface pic = readPNG(a->shots + strf("/screen-%d.png", n));
      ASSERT_TRUE(pic);
      EXPECT_EQ(cairo_image_surface_get_width(pic.get()), static_cast<int>(900 * k));
      EXPECT_EQ(cairo_image_surface_get_height(pic.get()), static_cast<int>(580 * k));
      auto at = [&](double x, double y) {
        return pixel(pic.get(), static_cast<int>(x * k), static_cast<int>(y * k));
      };
      EXPECT_COLOUR(at(marks[n].x, marks[n].y), marks[n].c);
      // The first frame of the tick, with the script's cleared message line.
      int warnPixels = 0;
      for (double y = 548; y < 566; y += 0.5)
        for (double x = 36; x < 300; x += 0.5) warnPixels += at(x, y) == warn;
      EXPECT_EQ(warnPixels, 0);
      struct stat sb;
      ASSERT_EQ(stat((a->shots + strf("/screen-%d.png", n)).c_str(), &sb), 0);
      EXPECT_EQ(sb.st_mode & 0777, 0666 & ~mask);
    }
    EXPECT_FALSE(fileExists(a->shots + "/screen-7.png"));
  }
}

TEST(Shots, HowTheScriptEnds) {
  TempDir tmp;
  ScopedEnv env({{"TMPDIR", tmp.path() + "/t"}, {"HOME", tmp.path()}});
  tmp.write("blocker");
  struct {
    const char* what;
    bool choices, picker;
    std::string folder;
    int64_t end, pictures;
    bool written;
  } cases[] = {
      {"no choices", false, false, "a", 50, 6, true},
      {"picker", false, true, "b", 10, 1, true},
      {"picker with choices", true, true, "c", 10, 1, true},
      {"folder under a file", true, false, "blocker/shots", 58, 7, false},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    auto a = makeApp();
    if (t.choices) a->m.Choices = choices(2);
    if (t.picker) {
      a->games = catalog({"PC", "N64"});
      a->toPicker();
    }
    a->shots = tmp.path() + "/" + t.folder;
    Canvas c(1);
    EXPECT_EQ(runLoop(*a, c, 1, [](int64_t) {}), t.end);
    EXPECT_EQ(a->shotN, t.pictures);
    if (t.picker) {
      EXPECT_EQ(a->scr, scPick);
    }
    for (int n = 0; n <= t.pictures; n++)
      EXPECT_EQ(fileExists(a->shots + strf("/screen-%d.png", n)), t.written && n < t.pictures) << n;
  }
}

// A click during the mode acts until the next scene is set up.
TEST(Shots, ClicksStillWorkBetweenScenes) {
  TempDir tmp;
  ScopedEnv env({{"TMPDIR", tmp.path()}});
  auto a = makeApp();
  a->m.Choices = choices(2);
  a->shots = tmp.path() + "/shots";
  Canvas c(1);
  for (int i = 0; i < 3; i++) {
    a->Update();
    a->Draw(c.img);
  }
  ASSERT_EQ(a->scr, scStart);  // scene 0, the game found
  window::input().justPressed = true;
  window::input().pressX = 700, window::input().pressY = 500;
  a->Update();
  EXPECT_EQ(a->scr, scChoose);
  while (a->frame % 8 != 1) a->Update();
  // No frame was drawn on tick 7, so no picture: scene 0 is set up again.
  EXPECT_EQ(a->shotN, 0);
  EXPECT_EQ(a->scr, scStart);
}

}  // namespace
