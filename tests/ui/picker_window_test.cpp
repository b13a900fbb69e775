// The all-games picker at scale in a real window: scrolling, searching, wrapped chips and the
// arrow keys, driven with xdotool; picks go to the fake code host.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "base/text.h"
#include "codehost.h"
#include "testutil.h"

namespace brasken {

namespace {

using namespace std::chrono_literals;

const Colour red = ui::rgb(0xd0342c), redHovered = ui::rgb(0xe84c44);

// A launcher of a generated catalog under its own X server, with the code host its picks ask.
class PickerWindow : public ::testing::Test {
 protected:
  TempDir tmp;
  codehost::Server host{TEST_PORT};
  std::unique_ptr<Xvfb> x;
  std::unique_ptr<Child> launcher;
  std::unique_ptr<X11Window> w;

  void open(const char* program) {
    x = std::make_unique<Xvfb>();
    ASSERT_TRUE(x->ok());
    auto env = ownFolders(tmp.path());
    env.emplace("DISPLAY", x->display());
    launcher = std::make_unique<Child>(std::vector<std::string>{program}, env);
    w = std::make_unique<X11Window>(x->display(), "rasken");
    ASSERT_TRUE(w->ok());
  }
  void TearDown() override {
    if (!launcher) return;
    launcher->signal(SIGTERM);
    EXPECT_EQ(launcher->wait(10), 0) << launcher->err();
  }
  // Waits for the picker to ask the code host for a game's releases.
  bool asked(const std::string& game) {
    for (int i = 0; i < 100; i++) {
      for (const auto& r : host.requests())
        if (text::startsWith(r, "/repos/gen/" + game + "/releases")) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  int releaseQueries() {
    auto r = host.requests();
    return static_cast<int>(std::count_if(r.begin(), r.end(), [](const std::string& s) {
      return text::startsWith(s, "/repos/gen/");
    }));
  }
};

}  // namespace

// 120 games on 30 platforms: the chips take four rows, so the grid starts at 278 and shows
// seven rows above the message line.
TEST_F(PickerWindow, TheWheelBringsTheHundredthGameWithinReach) {
  open(CATALOG120_LAUNCHER);
  EXPECT_EQ(w->shows({{{40, 294}, edge}, {{40, 522}, edge}, {{40, 550}, bg}}), "");
  // Far down: the grid stops at its last seven rows, whose first game is the hundredth, and
  // the scroll bar's thumb sits at the bottom of its track.
  EXPECT_EQ(w->shows({{{875, 290}, edge}, {{875, 520}, panel}}), "");
  w->wheel(450, 400, -15);
  EXPECT_EQ(w->shows({{{875, 290}, panel}, {{875, 520}, edge}}), "");
  w->click(170, 294);
  EXPECT_TRUE(asked("game100"));
  EXPECT_EQ(releaseQueries(), 1);
}

TEST_F(PickerWindow, EveryChipOfThirtyPlatformsCanBePicked) {
  open(CATALOG120_LAUNCHER);
  // The last platform's chip, on the fourth row: four games, 30 apart in the catalog.
  w->click(237, 246);
  EXPECT_EQ(w->shows({{{237, 234}, redHovered},
                      {{40, 294}, edge},
                      {{600, 294}, edge},
                      {{40, 332}, edge},
                      {{320, 332}, bg}}),
            "");
  w->click(600, 294);
  EXPECT_TRUE(asked("game90"));
}

TEST_F(PickerWindow, ArrowsAndPagesMoveTheFocusThroughTheGrid) {
  open(CATALOG120_LAUNCHER);
  EXPECT_EQ(w->shows({{{40, 294}, edge}, {{315, 330}, bg}}), "");
  // The first arrow takes the first game; then right and down: the fifth game, with its ring.
  w->keys({"Down", "Right", "Down"});
  EXPECT_EQ(w->shows({{{315, 330}, red}, {{40, 294}, edge}}), "");
  // A page further: seven rows on, the focus keeps its place in the view.
  w->keys({"Next"});
  EXPECT_EQ(w->shows({{{315, 330}, red}}), "");
  w->keys({"Return"});
  EXPECT_TRUE(asked("game26"));
  EXPECT_EQ(releaseQueries(), 1);
}

// 5,000 games on 20 platforms: two rows of chips, the grid at 198 and 226 under a search.
TEST_F(PickerWindow, TypingSearchesTitlesWithoutCaseOrAccents) {
  open(CATALOG5000_LAUNCHER);
  EXPECT_EQ(w->shows({{{40, 212}, edge}, {{600, 212}, edge}}), "");
  // "Łódź Harbour 108" and "Łódź Harbour 1008" are the only titles with this in them.
  w->type("lodz harbour 10");
  EXPECT_EQ(w->shows({{{40, 240}, edge}, {{320, 240}, edge}, {{600, 240}, bg}, {{40, 212}, bg}}),
            "");
  w->click(450, 242);
  EXPECT_TRUE(asked("game1008"));
  // Esc gives the whole list back.
  w->keys({"Escape"});
  EXPECT_EQ(w->shows({{{40, 212}, edge}, {{600, 212}, edge}, {{600, 250}, edge}}), "");
  // Nothing matches: the grid says so.
  w->type("zzz");
  EXPECT_EQ(w->shows({{{320, 212}, bg}, {{600, 240}, bg}}), "");
}

}  // namespace brasken
