// The picker's own state without the record: which games the chip and the search leave, the
// platforms' order, scrolling within its rows, and the keys that edit the search and move the
// focus through the grid, also on a mirrored grid.
#include "ui/picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/i18n.h"

namespace brasken {

namespace {

std::vector<entry> catalogOf() {
  return {{"q/a", "Łódź Tales", "PC"},  {"q/b", "Deep Halls", "N64"}, {"q/c", "Lodge", "PC"},
          {"q/d", "Marrow Vale", "PC"}, {"q/e", "Bone Vale", "N64"},  {"q/f", "Star Sea", "GBA"},
          {"q/g", "Another", "PC"}};
}

window::KeyPress typed(const std::string& text) {
  return window::KeyPress{window::keyText, false, false, text};
}
window::KeyPress press(window::Key k) { return window::KeyPress{k, false, false, {}}; }

TEST(Picker, ChipAndSearchLeaveTheirGames) {
  auto games = catalogOf();
  EXPECT_EQ(ui::platforms(games), (std::vector<std::string>{"PC", "N64", "GBA"}));
  Picker p;
  EXPECT_EQ(p.shown(games).size(), games.size());
  p.plat = "N64";
  EXPECT_EQ(p.shown(games), (std::vector<size_t>{1, 4}));
  // Case and accents are ignored: "lodz" finds "Łódź".
  p.plat = "";
  p.search = "LODZ";
  EXPECT_EQ(p.shown(games), (std::vector<size_t>{0}));
  p.search = "vale";
  p.plat = "PC";
  EXPECT_EQ(p.shown(games), (std::vector<size_t>{3}));
  p.search = "nothing like it";
  EXPECT_TRUE(p.shown(games).empty());
}

TEST(Picker, ScrollStaysWithinTheRows) {
  Picker p;
  p.rows = 4;
  p.allRows = 10;
  for (auto [to, want] : {std::pair<int64_t, int64_t>{3, 3}, {100, 6}, {-5, 0}, {6, 6}}) {
    p.scroll(to);
    EXPECT_EQ(p.top, want) << to;
  }
  // The thumb runs from the track's top to its bottom.
  p.y = 100;
  p.scroll(0);
  auto [h, top] = p.thumb();
  EXPECT_DOUBLE_EQ(top, 100);
  p.scroll(6);
  EXPECT_DOUBLE_EQ(p.thumb().second + h, 100 + 4 * pickRowStep - 6);
  // All rows in view: nothing scrolls.
  p.allRows = 3;
  p.scroll(2);
  EXPECT_EQ(p.top, 0);
}

TEST(Picker, KeysEditTheSearchAndWalkTheGrid) {
  auto games = catalogOf();
  Picker p;
  Focus f;
  p.rows = 1;
  p.allRows = 3;
  // Blanks never start a search; text is searched as it comes; Backspace takes a whole letter.
  EXPECT_TRUE(p.key(typed("  "), f, games));
  EXPECT_EQ(p.search, "");
  EXPECT_TRUE(p.key(typed("Łó"), f, games));
  EXPECT_TRUE(p.key(press(window::keyBackspace), f, games));
  EXPECT_EQ(p.search, "Ł");
  EXPECT_TRUE(p.key(press(window::keyEscape), f, games));
  EXPECT_EQ(p.search, "");
  // With nothing to clear, Esc and Backspace are the screen's (Back), and Space a button's.
  EXPECT_FALSE(p.key(press(window::keyEscape), f, games));
  EXPECT_FALSE(p.key(press(window::keyBackspace), f, games));
  EXPECT_FALSE(p.key(press(window::keySpace), f, games));

  // The first arrow takes the first game in view; the arrows move by one and by a row, and the
  // grid scrolls to keep the focused game in view.
  EXPECT_TRUE(p.key(press(window::keyRight), f, games));
  EXPECT_EQ(f.tag, 0);
  EXPECT_TRUE(p.key(press(window::keyDown), f, games));
  EXPECT_EQ(f.tag, 3);
  EXPECT_EQ(p.top, 1);
  EXPECT_TRUE(p.key(press(window::keyEnd), f, games));
  EXPECT_EQ(f.tag, 6);
  EXPECT_EQ(p.top, 2);
  EXPECT_TRUE(p.key(press(window::keyRight), f, games));  // past the last game: stays
  EXPECT_EQ(f.tag, 6);
  EXPECT_TRUE(p.key(press(window::keyHome), f, games));
  EXPECT_EQ(f.tag, 0);
  EXPECT_EQ(p.top, 0);
  // On the mirrored grid of a right-to-left language the next game is to the left.
  const i18n::Embedded arabic[] = {{"ar", i18n::builtIn()[0].mo}};
  ASSERT_TRUE(i18n::use("ar", arabic));
  EXPECT_TRUE(p.key(press(window::keyLeft), f, games));
  EXPECT_EQ(f.tag, 1);
  EXPECT_TRUE(p.key(press(window::keyRight), f, games));
  EXPECT_EQ(f.tag, 0);
  ASSERT_TRUE(i18n::use("en", {}));
  // Typing searches anew: the list starts at its top and nothing keeps the focus.
  EXPECT_TRUE(p.key(typed("v"), f, games));
  EXPECT_EQ(f.tag, -1);
  EXPECT_EQ(p.shown(games), (std::vector<size_t>{3, 4}));
}

}  // namespace

}  // namespace brasken
