// The target choice screen, rendered into images without a window: colours at known points,
// the registered hit rectangles, and what their actions do to the record.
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
#include "ui/painter.h"

namespace brasken {

namespace {

// Both sides go through hex, so a mismatch is reported in the form hex gives rather than as raw
// Colour values.
#define EXPECT_COLOUR(got, want) EXPECT_EQ(hex(got), hex(want))

// ---------------------------------------------------------------------------------------------
// Target choice screen

TEST(Choose, CardsBoxesTicksAndHits) {
  // Points and rectangles are given in the same layout units at both scales; only pixel counts
  // have to be adjusted for k.
  for (double k : {1.0, 2.0}) {
    SCOPED_TRACE(text::strf("k %g", k));
    auto a = makeApp(k);
    a->setScreen(scChoose);
    a->m.Choices = choices(5);
    a->st.Picked = std::vector<std::string>{"c1", "c4"};
    Canvas c(k);
    a->Draw(c.img);

    // Five cards, Back, the select button, the build button, in drawing order.
    EXPECT_RECTS(a->paint.hits(), ({{36, 180, 302, 236},
                                    {313, 180, 579, 236},
                                    {590, 180, 856, 236},
                                    {36, 244, 302, 300},
                                    {313, 244, 579, 300},
                                    {36, 518, 196, 558},
                                    {208, 518, 368, 558},
                                    {664, 510, 864, 564}}));
    // Cards are 266 by 56 in three columns. Columns start 277 apart (266 and a gap of 11) and rows
    // 64 apart (56 and a gap of 8), so the fourth card wraps to 36, 244.
    const double xs[] = {36, 313, 590, 36, 313}, ys[] = {180, 180, 180, 244, 244};
    for (int i = 0; i < 5; i++) {
      SCOPED_TRACE(text::strf("card %d", i));
      double x = xs[i], y = ys[i];
      bool ticked = i == 1 || i == 4;
      EXPECT_COLOUR(c.at(x + 2, y + 28), panel);
      EXPECT_COLOUR(c.at(x + 264, y + 28), panel);
      EXPECT_COLOUR(c.at(x + 0.3, y + 0.3), bg);  // rounded corner
      // The box; its top edge row is clear of the tick.
      EXPECT_COLOUR(c.at(x + 25, y + 18), ticked ? a->accent : edge);
      // The box spans x + 14 to x + 36, so these two points lie 2 outside its left and right edges
      // and pin its width of 22.
      EXPECT_COLOUR(c.at(x + 12, y + 28), panel);
      EXPECT_COLOUR(c.at(x + 38, y + 28), panel);
      int whites = c.count(x + 14, y + 17, x + 36, y + 39, white);
      if (ticked) {
        // Both strokes: white on the short leg's middle and on the long leg's middle.
        EXPECT_COLOUR(c.at(x + 14 + 7.5, y + 17 + 13.5), white);
        EXPECT_COLOUR(c.at(x + 14 + 13.5, y + 17 + 11), white);
        // The count is in image pixels, so the least area expected of the tick grows with the
        // square of the scale: 10 at scale 1, 40 at scale 2.
        EXPECT_GT(whites, 10 * k * k);
        // Joined at the corner, not notched below it.
        if (k == 2) {
          EXPECT_COLOUR(c.at(x + 14 + 10.2, y + 17 + 16.7), white);
        }
      } else {
        // No white at all may appear in an unticked box, which also rules out a faint or partial
        // tick.
        EXPECT_EQ(whites, 0);
      }
    }
    EXPECT_COLOUR(c.at(307, 200), bg);  // between the columns
    EXPECT_COLOUR(c.at(100, 240), bg);  // between the rows
    EXPECT_COLOUR(c.at(100, 310), bg);  // no sixth card

    // The hits are those the last Draw registered, in drawing order: 0 to 4 are the cards and 5 is
    // Back. Nothing is drawn between the two actions, so the indexes still hold for the second.
    a->paint.hits()[1].fn();  // untick the second
    EXPECT_EQ(a->st.Picked, (std::vector<std::string>{"c4"}));
    a->paint.hits()[5].fn();
    EXPECT_EQ(a->scr(), scStart);
  }
}

TEST(Choose, HoverLightensTheCardUnderTheCursor) {
  // The points probe the edges of the hit rectangles. The first card covers x 36 to 302 and y 180
  // to 236: 301, 235 is still inside while 302 is outside, so right and bottom edges are
  // exclusive. The second card is hit at exactly 313, 180, so left and top edges are inclusive.
  struct {
    double x, y;
    int card;  // -1 for none
  } cases[] = {{40, 200, 0},  {301, 235, 0},  {302, 200, -1},
               {313, 180, 1}, {400, 236, -1}, {590, 179, -1}};
  for (double k : {1.0, 2.0}) {
    for (const auto& t : cases) {
      SCOPED_TRACE(text::strf("k %g at %g,%g", k, t.x, t.y));
      auto a = makeApp(k);
      a->setScreen(scChoose);
      a->m.Choices = choices(3);
      // The cursor has to be placed before Draw, because the frame picks its card colours from it.
      hover(t.x, t.y, k);
      Canvas c(k);
      a->Draw(c.img);
      EXPECT_EQ(a->paint.hover(), t.card >= 0);
      // Each card is sampled 2 inside its left edge at half height, clear of the box that starts
      // 14 in, so the colour read is the card's own.
      for (int i = 0; i < 3; i++)
        EXPECT_COLOUR(c.at(36 + 277 * i + 2, 208), i == t.card ? ui::rgb(0x262b37) : panel);
    }
  }
}

TEST(Choose, LabelAndNotePlaces) {
  auto a = makeApp();
  a->setScreen(scChoose);
  const std::string longer = "A label much too long for its card, cut in the middle";
  a->m.Choices = {{"a", "With a note", "Its note"},
                  {"b", "Without a note", ""},
                  {"c", longer, "And a note that is also far too long to fit on one card line"}};
  Canvas c(1);
  a->Draw(c.img);

  // The two cards as they should look: the label 8 lower without a note.
  Canvas want(1);
  // The expected picture is built from plain shapes at offsets from each card's corner: the box at
  // 14, 17 and the texts at x + 48. For the second card that gives 313 + 14 = 327 and 313 + 48 =
  // 361.
  paintAs(*a, want, [&](Painter& p) { p.round(36, 180, 266, 56, 8, panel); });
  paintAs(*a, want, [&](Painter& p) { p.round(50, 197, 22, 22, 5, edge); });
  paintAs(*a, want, [&](Painter& p) { p.text("With a note", 84, 190, 16, bold, ink); });
  paintAs(*a, want, [&](Painter& p) { p.text("Its note", 84, 212, 12, regular, dim); });
  paintAs(*a, want, [&](Painter& p) { p.round(313, 180, 266, 56, 8, panel); });
  paintAs(*a, want, [&](Painter& p) { p.round(327, 197, 22, 22, 5, edge); });
  paintAs(*a, want, [&](Painter& p) { p.text("Without a note", 361, 198, 16, bold, ink); });
  EXPECT_TRUE(sameRegion(c, want, 30, 176, 585, 240));

  // Too wide: both lines are shortened to 206 from x 638.
  EXPECT_LE(c.inkRight(638, 186, 850, 210, panel), 638 + 206);
  EXPECT_LE(c.inkRight(638, 210, 850, 232, panel), 638 + 206);
  // The width limits above would also hold for lines that were missing or cut far too short, so
  // ink is required to the right of x 700 as well.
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
  // Select all yields exactly the manifest's ids in the manifest's order, whatever was picked
  // before, so unknown ids and duplicates disappear from the record.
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
  // The labels depend on how many real choices are picked, not on the length of the list. With c0,
  // c0, c1 the list has three entries for three choices, yet only two differ, so the buttons read
  // "Select all" and "Build 2".
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    auto a = makeApp();
    a->setScreen(scChoose);
    a->m.Choices = choices(3);
    a->st.Picked = t.picked;
    Canvas c(1);
    a->Draw(c.img);
    // A build button that is off is still drawn but registers no hit, so the frame has five hits
    // instead of six: three cards, Back and the select button, which is therefore index 4 either
    // way.
    bool on = *t.build != '\0';
    EXPECT_TRUE(showsButton(*a, c, 208, 518, 160, 40, t.select, false, true));
    EXPECT_TRUE(showsButton(*a, c, 664, 510, 200, 54, on ? t.build : "Build", true, on));
    ASSERT_EQ(a->paint.hits().size(), on ? 6u : 5u);
    a->paint.hits()[4].fn();
    EXPECT_EQ(a->st.Picked, t.after);
  }
}

// Two ways of ending with nothing picked are kept apart in the saved state: toggling the last id
// off leaves an empty list, while the select button resets Picked to no value.
TEST(Choose, NoneSavesNullWhileUntickingSavesAnEmptyList) {
  auto a = makeApp();
  a->m.Choices = choices(2);
  a->toggle("c0");
  a->toggle("c1");
  a->toggle("c0");
  a->toggle("c1");
  ASSERT_TRUE(a->st.Picked.has_value());
  EXPECT_NE(game::encodeState(a->st).find("\"picked\": []"), std::string::npos);

  // Both choices must be picked again before drawing, since the button only clears when every
  // choice is ticked. With two cards and Back ahead of it, it is hit 3.
  a->setScreen(scChoose);
  a->toggle("c0");
  a->toggle("c1");
  Canvas c(1);
  a->Draw(c.img);
  a->paint.hits()[3].fn();  // "Select none"
  EXPECT_NE(game::encodeState(a->st).find("\"picked\": null"), std::string::npos);
}

// An id that is absent is appended at the end, and one that is present loses a single entry.
// Toggling "a" in a, b, a leaves b, a, so that id still counts as picked. The empty id gets no
// special treatment.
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

}  // namespace

}  // namespace brasken
