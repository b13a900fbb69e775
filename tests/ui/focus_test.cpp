// The keyboard's focus on its own, against a frame's list of clickable areas: Tab's order, the
// areas it skips, Enter and Esc by role, held keys, a running build, and a game of the picker
// followed by its tag.
#include "ui/focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brasken {

namespace {

using window::KeyPress;

KeyPress press(window::Key k, bool shift = false, bool repeat = false) {
  return KeyPress{k, shift, repeat, {}};
}

// A frame's list: a plain button, a scroll bar (not focusable), Back, the main button.
std::vector<hit> frameOf(std::string& ran) {
  return {hit{{0, 0, 10, 10}, [&] { ran += "a"; }, "A"},
          hit{{0, 10, 10, 20}, [&] { ran += "bar"; }, "", Role::plain, -1, false},
          hit{{0, 20, 10, 30}, [&] { ran += "back"; }, "Back", Role::back},
          hit{{0, 30, 10, 40}, [&] { ran += "main"; }, "Go", Role::primary}};
}

TEST(Focus, KeysMoveTheFocusAndActivateByRole) {
  const auto tab = press(window::keyTab), enter = press(window::keyEnter);
  struct Case {
    bool working;
    std::vector<KeyPress> keys;
    std::string ran;  // the actions that ran, in order
  };
  const Case cases[] = {
      // Nothing focused: Enter is the main button, Space nothing; Esc is Back.
      {false, {enter}, "main"},
      {false, {press(window::keySpace)}, ""},
      {false, {press(window::keyEscape)}, "back"},
      // Tab from the first item on, the scroll bar skipped, round to the start again.
      {false, {tab, enter}, "a"},
      {false, {tab, tab, press(window::keySpace)}, "back"},
      {false, {tab, tab, tab, enter}, "main"},
      {false, {tab, tab, tab, tab, enter}, "a"},
      {false, {press(window::keyTab, true), enter}, "main"},
      // A held key repeats: it never activates.
      {false, {press(window::keyEnter, false, true), press(window::keyEscape, false, true)}, ""},
      // While a build runs, Enter and Esc do nothing unless a focused item is chosen.
      {true, {enter, press(window::keyEscape), press(window::keySpace)}, ""},
      {true, {tab, tab, enter}, "back"},
  };
  for (const auto& c : cases) {
    std::string ran;
    std::vector<hit> hits = frameOf(ran);
    Focus f;
    std::vector<KeyPress> keys = c.keys;
    std::vector<KeyPress> rest = f.keys(keys, hits, c.working, {});
    EXPECT_EQ(ran, c.ran) << c.working << " " << c.keys.size();
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(f.ring, true);
  }
}

TEST(Focus, KeysAfterAnActivationWaitAndTheScreenTakesItsOwnFirst) {
  std::string ran;
  std::vector<hit> hits = frameOf(ran);
  Focus f;
  std::vector<KeyPress> keys = {press(window::keyEnter), press(window::keyTab),
                                press(window::keyEnter)};
  std::vector<KeyPress> rest = f.keys(keys, hits, false, {});
  EXPECT_EQ(ran, "main");
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].key, window::keyTab);

  // What the screen takes never reaches the list; typed text does not show the ring.
  Focus g;
  std::vector<KeyPress> typed = {KeyPress{window::keyText, false, false, "x"},
                                 press(window::keyEnter)};
  int screenTook = 0;
  rest = g.keys(typed, hits, false, [&](const KeyPress&) { return ++screenTook > 0; });
  EXPECT_EQ(screenTook, 2);
  EXPECT_EQ(ran, "main");
  EXPECT_TRUE(g.ring);  // Enter is a key
}

TEST(Focus, AGameIsFollowedByItsTag) {
  std::string ran;
  auto game = [&](int64_t tag, int y) {
    return hit{
        {0, y, 10, y + 10}, [&ran, tag] { ran += std::to_string(tag); }, "", Role::plain, tag};
  };
  std::vector<hit> hits = {game(5, 0), game(6, 10)};
  Focus f;
  std::vector<KeyPress> keys = {press(window::keyTab), press(window::keyTab)};
  EXPECT_TRUE(f.keys(keys, hits, false, {}).empty());
  EXPECT_EQ(f.tag, 6);
  // The next frame lists the games in another order: the focus stays on game 6.
  hits = {game(6, 0), game(7, 10), game(5, 20)};
  keys = {press(window::keyEnter)};
  EXPECT_TRUE(f.keys(keys, hits, false, {}).empty());
  EXPECT_EQ(ran, "6");
  // Scrolled out of view, it has no focus.
  hits = {game(7, 0)};
  keys = {press(window::keySpace)};
  EXPECT_TRUE(f.keys(keys, hits, false, {}).empty());
  EXPECT_EQ(f.tag, -1);
}

}  // namespace

}  // namespace brasken
