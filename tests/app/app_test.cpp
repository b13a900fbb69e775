// The record: clicks against the last frame's areas, the queue, the end of the loop, the
// scale, and the keyboard.
#include "app/app.h"

#include <gtest/gtest.h>

#include <thread>

namespace brasken {

TEST(App, HitTestingEdgesOrderAndScale) {
  struct Case {
    double k;
    int px, py;
    int want;  // index of the area whose action runs, -1 for none
  };
  // Area 0 from (10, 20) to (110, 60); area 1 overlaps it from (100, 50) to (200, 100).
  const Case cases[] = {
      {1, 10, 20, 0},   {1, 110, 40, -1},  // the maximum edge is outside
      {1, 109, 59, 0},  {1, 105, 55, 0},   // overlap: the first registered wins
      {1, 150, 99, 1},  {1, 9, 20, -1},
      {1, 200, 99, -1}, {1.5, 150, 75, 0},  // device (150, 75) is the logical point (100, 50)
      {1.5, 1, 1, -1},  {2, 219, 119, 0},   // (109.5, 59.5) truncates to (109, 59)
      {2, 300, 150, 1},
  };
  for (const auto& c : cases) {
    App a;
    a.paint.k = c.k;
    int ran = -1;
    a.paint.hits() = {{{10, 20, 110, 60}, [&] { ran = 0; }},
                      {{100, 50, 200, 100}, [&] { ran = 1; }}};
    auto& in = window::input();
    in = window::Input{};
    in.justPressed = true;
    in.pressX = c.px;
    in.pressY = c.py;
    EXPECT_FALSE(a.Update());
    EXPECT_EQ(ran, c.want) << "k " << c.k << " at " << c.px << "," << c.py;
    EXPECT_FALSE(in.justPressed);
  }
}

TEST(App, ClickCountsOnceAndOnlyAfterAFrame) {
  App a;
  int clicks = 0;
  auto& in = window::input();
  in = window::Input{};
  in.justPressed = true;
  in.pressX = 5;
  in.pressY = 5;
  a.Update();  // nothing drawn yet: hits is empty
  EXPECT_EQ(clicks, 0);
  a.paint.hits() = {{{0, 0, 10, 10}, [&] { clicks++; }}};
  in.justPressed = true;
  a.Update();
  a.Update();  // the button is still held: no second click
  EXPECT_EQ(clicks, 1);
}

TEST(App, PostedActionsRunInOrderBeforeTheClick) {
  App a;
  std::vector<std::string> order;
  a.paint.hits() = {{{0, 0, 10, 10}, [&] { order.push_back("click"); }}};
  std::thread t([&] {
    for (int i = 0; i < 3; i++)
      a.inbox.post([&order, i] { order.push_back("q" + std::to_string(i)); });
  });
  t.join();
  // An action posted while the inbox runs waits for the next tick.
  a.inbox.post([&] { a.inbox.post([&] { order.push_back("next tick"); }); });
  auto& in = window::input();
  in = window::Input{};
  in.justPressed = true;
  a.Update();
  EXPECT_EQ(order, (std::vector<std::string>{"q0", "q1", "q2", "click"}));
  a.Update();
  EXPECT_EQ(order.back(), "next tick");
  EXPECT_TRUE(a.inbox.empty());
}

TEST(App, CloseAndQuittingEndTheLoop) {
  App a;
  int ran = 0;
  a.inbox.post([&] { ran++; });
  window::input() = window::Input{};
  window::input().closeRequested = true;
  EXPECT_TRUE(a.Update());
  EXPECT_EQ(ran, 0);  // posted actions are not run at the end
  window::input() = window::Input{};
  a.quitting = true;
  EXPECT_TRUE(a.Update());
  EXPECT_EQ(a.frame, 2);
}

TEST(App, LayoutScalesTheCanvas) {
  App a;
  for (auto [scale, w, h] :
       {std::tuple{1.0, 900, 580}, {1.5, 1350, 870}, {2.0, 1800, 1160}, {1.25, 1125, 725}}) {
    window::input().scale = scale;
    Size s = a.Layout(900, 580);
    EXPECT_EQ(a.paint.k, scale);
    EXPECT_EQ(s.w, w);
    EXPECT_EQ(s.h, h);
  }
  window::input() = window::Input{};
}

TEST(App, AClickPutsTheRingAwayAndKeysAfterAnActionWait) {
  App a;
  int first = 0, second = 0;
  a.paint.hits() = {hit{{0, 0, 10, 10}, [&] { first++; }, "A", Role::primary}};
  auto& in = window::input();
  in = window::Input{};
  in.keys = {{window::keyTab, false, false, {}}};
  a.Update();
  EXPECT_TRUE(a.focus.ring);
  EXPECT_EQ(a.focus.item, 0);
  in.justPressed = true;
  in.pressX = in.pressY = 50;  // on nothing
  a.Update();
  EXPECT_FALSE(a.focus.ring);
  EXPECT_EQ(a.focus.item, -1);

  // Enter runs the action; the Tab and Enter after it wait for the next frame's list.
  in.keys = {{window::keyEnter, false, false, {}},
             {window::keyTab, false, false, {}},
             {window::keyEnter, false, false, {}}};
  a.Update();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(in.keys.size(), 2u);
  a.paint.hits() = {hit{{0, 0, 10, 10}, [&] { second++; }, "B"}};
  a.Update();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  in = window::Input{};

  // Another screen clears the focus and a drag; the same screen again keeps them.
  a.focus.item = 0;
  a.picker.dragging = true;
  a.setScreen(a.scr());
  EXPECT_EQ(a.focus.item, 0);
  EXPECT_TRUE(a.picker.dragging);
  a.setScreen(a.scr() == scDone ? scFail : scDone);
  EXPECT_EQ(a.focus.item, -1);
  EXPECT_FALSE(a.picker.dragging);
}

}  // namespace brasken
