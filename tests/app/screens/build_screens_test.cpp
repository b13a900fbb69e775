// The screens around a build (progress, done and failure), rendered into an image without a
// window and checked by colours at known points, ink boxes and the registered hit rectangles.
#include <cairo.h>
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "base/i18n.h"
#include "base/text.h"
#include "canvas.h"
#include "platform/os.h"
#include "ui/painter.h"

namespace brasken {

extern const std::string_view longFixture;

namespace {

#define EXPECT_COLOUR(got, want) EXPECT_EQ(hexa(got), hexa(want))

// ---------------------------------------------------------------------------------------------
// Progress screen

struct BarCase {
  int64_t step, steps, frame;
  std::vector<std::pair<double, Colour>> along;  // x on the bar's middle line, colour there
};

TEST(Work, BarAndSweep) {
  const Colour acc = ui::rgb(0xd0342c), sweep = ui::lighten(ui::rgb(0xd0342c), 50);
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
    a->setScreen(scWork);
    a->progress.step = t.step, a->progress.steps = t.steps, a->frame = t.frame;
    a->progress.stepText = "Compiling";
    a->progress.start = std::chrono::system_clock::now();
    Canvas c(1);
    a->Draw(c.img);
    for (auto [x, colour] : t.along)
      EXPECT_COLOUR(c.at(x, 203), colour) << "step " << t.step << "/" << t.steps << " x " << x;
    EXPECT_COLOUR(c.at(450, 194), bg);
  }
}

// The system's wishes: fewer animations stand the sweep still; high contrast draws white and
// yellow on black, or in the system's own colours, and the dark palette comes back after.
TEST(Work, TheSystemsWishes) {
  struct Case {
    display::Wishes w;
    Colour ground, bar, button, label;
  };
  display::Wishes still, contrast, system;
  still.fewerAnimations = contrast.fewerAnimations = system.fewerAnimations = true;
  contrast.highContrast = true;
  system.highContrast = system.systemColours = true;
  system.window = 0x202020, system.text = 0xf0f0a0, system.button = 0x303090;
  system.buttonText = 0xffffff, system.highlight = 0x00ffff, system.highlightText = 0x000000;
  system.grayText = 0x808080;
  const Case cases[] = {
      {still, bg, ui::rgb(0xd0342c), ui::rgb(0x2a3142), ui::rgb(0xe8eaf0)},
      {contrast, ui::rgb(0x000000), ui::rgb(0xffff00), ui::rgb(0xffffff), ui::rgb(0x000000)},
      {system, ui::rgb(0x202020), ui::rgb(0x00ffff), ui::rgb(0x303090), ui::rgb(0xffffff)},
  };
  for (const Case& t : cases) {
    auto a = makeApp();
    a->wishes = t.w;
    ui::lookFor(t.w);
    a->setScreen(scWork);
    a->progress.step = 3, a->progress.steps = 11;
    a->progress.start = std::chrono::system_clock::now();
    std::vector<std::string> pictures;
    for (int64_t f : {0, 45}) {
      a->frame = f;
      Canvas c(1);
      a->Draw(c.img);
      EXPECT_COLOUR(c.at(450, 194), t.ground);
      // The whole bar in one colour: no sweep at either frame.
      for (double x : {60.0, 100.0, 140.0, 180.0}) EXPECT_COLOUR(c.at(x, 203), t.bar) << x;
      // "Cancel": its fill, and the label's ink in its colour.
      EXPECT_COLOUR(c.at(720, 522), t.button);
      EXPECT_GT(c.count(760, 526, 860, 552, t.label), 0);
    }
  }
  ui::lookFor({});
  EXPECT_COLOUR(bg, ui::rgb(0x10131a));
  EXPECT_COLOUR(ink, ui::rgb(0xe8eaf0));
}

// In a language whose buttons do not fit one row, the row stacks: every button whole, inside
// the window, none over another, and what is drawn above them ends above them.
TEST(Rows, ButtonsThatDoNotFitOneRowStack) {
  const i18n::Embedded catalogs[1] = {{"fi", longFixture}};
  ASSERT_TRUE(i18n::use("fi", catalogs));
  struct Case {
    screen scr;
    bool details;
    size_t rows;  // the rows the buttons take
  } cases[] = {
      {scWork, true, 2},     // its two buttons a row each
      {scFail, false, 3},    // "Try again", and above it the two that start the row, a row each
      {scChoose, false, 2},  // "Build 1", and above it the two that start the row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scr);
    auto a = makeApp();
    a->m.Choices = {{"web", "Also for the browser", ""}, {"3ds", "Also for a 3DS", ""}};
    a->st.Picked = std::vector<std::string>{"web"};
    a->setScreen(c.scr);
    a->details = c.details;
    a->logPath = "/tmp/some.log";
    a->progress.start = std::chrono::system_clock::now();
    a->progress.reason = "Missing tools";
    a->progress.takeLines(std::vector<std::string>(20, "a line of the setup's output"));
    Canvas canvas(1);
    a->Draw(canvas.img);
    EXPECT_EQ(a->paint.overflows(), std::vector<std::string>{});
    std::set<int> tops;
    const std::vector<hit>& hits = a->paint.hits();
    for (size_t i = 0; i < hits.size(); i++) {
      const rect& r = hits[i].r;
      if (r.minY < 400) continue;  // the check boxes, the header's buttons
      EXPECT_GE(r.minX, 36) << hits[i].label;
      EXPECT_LE(r.maxX, 864) << hits[i].label;
      EXPECT_LE(r.maxY, 580) << hits[i].label;
      tops.insert(r.minY);
      for (size_t j = i + 1; j < hits.size(); j++) {
        const rect& o = hits[j].r;
        EXPECT_FALSE(r.minX < o.maxX && o.minX < r.maxX && r.minY < o.maxY && o.minY < r.maxY)
            << hits[i].label << " over " << hits[j].label;
      }
    }
    EXPECT_EQ(tops.size(), c.rows);
  }
  ASSERT_TRUE(i18n::use("en", {}));
}

TEST(Work, TextsPanelAndButtons) {
  for (double k : {1.0, 2.0}) {
    auto a = makeApp(k);
    a->setScreen(scWork);
    a->progress.step = 3, a->progress.steps = 11, a->progress.stepText = "Compiling the engine";
    a->progress.start = std::chrono::system_clock::now() - std::chrono::milliseconds(83500);
    a->progress.takeLines(std::vector<std::string>{"first line", "second line", ""});
    Canvas c(k);
    a->Draw(c.img);

    Canvas want(k);
    paintAs(*a, want, [&](Painter& p) { p.text("Building your brasken", 36, 120, 24, bold, ink); });
    paintAs(*a, want, [&](Painter& p) {
      p.text("Step 3 of 11:  Compiling the engine", 36, 162, 16, regular, ink);
    });
    paintAs(*a, want, [&](Painter& p) {
      p.text("1m23s so far. The first build is long; you can leave it running.", 36, 222, 14,
             regular, dim);
    });
    EXPECT_TRUE(sameRegion(c, want, 0, 110, LW, 190));
    EXPECT_TRUE(sameRegion(c, want, 0, 220, LW, 250));
    EXPECT_TRUE(c.ink(0, 256, LW, 506).empty());  // no panel yet
    expectRects(a->paint.hits(), {{36, 518, 196, 558}, {704, 518, 864, 558}});

    a->paint.hits()[0].fn();
    ASSERT_TRUE(a->details);
    Canvas open(k);
    a->Draw(open.img);
    EXPECT_COLOUR(open.at(40, 480), logPanel);
    // Three entries: lines at 268, 284.5 and 301 (the last one empty).
    EXPECT_FALSE(open.ink(52, 268, 860, 284, logPanel).empty());
    EXPECT_FALSE(open.ink(52, 284.5, 860, 300.5, logPanel).empty());
    EXPECT_TRUE(open.ink(52, 300.5, 860, 500, logPanel).empty());
    Canvas hide(k);
    paintAs(*a, hide, [&](Painter& p) {
      p.button(36, 518, 160, 40, "Hide details", Role::plain, true, [] {});
    });
    EXPECT_TRUE(sameRegion(open, hide, 36, 518, 196, 558));
  }
}

TEST(Work, AQuestionAndADownloadsWaitShowWhereTheStepAndTheHintAre) {
  struct Case {
    const char* what;
    bool asking;
    std::string question, notice, stepLine, hint;
    Colour hintInk;
  } cases[] = {
      {"a question", true, "Overwrite the old build? [y/N] ", "", "Overwrite the old build? [y/N] ",
       "1m23s so far. The setup is waiting for your answer.", ink},
      // What the question says of itself wins over a wait that was under way before it.
      {"a password", true, "Password: \u2022\u2022\u2022", "Connection lost",
       "Password: \u2022\u2022\u2022", "1m23s so far. The setup is waiting for your answer.", ink},
      {"a download's wait", false, "", "Connection lost at 1.5 MB; trying again in 2 s (2 of 5)",
       "Step 3 of 11:  Compiling the engine",
       "1m23s so far. Connection lost at 1.5 MB; trying again in 2 s (2 of 5).", dim},
  };
  for (const auto& t : cases) {
    for (double k : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(t.what) + " at scale " + std::to_string(k));
      for (bool open : {false, true}) {
        auto a = makeApp(k);
        a->setScreen(scWork), a->details = open;
        a->progress.step = 3, a->progress.steps = 11;
        a->progress.stepText = "Compiling the engine";
        a->progress.start = std::chrono::system_clock::now() - std::chrono::milliseconds(83500);
        a->progress.asking = t.asking, a->progress.question = t.question;
        a->progress.notice = t.notice;
        Canvas c(k);
        a->Draw(c.img);
        Canvas want(k);
        paintAs(*a, want, [&](Painter& p) { p.text(t.stepLine, 36, 162, 16, regular, ink); });
        paintAs(*a, want, [&](Painter& p) { p.text(t.hint, 36, 222, 14, regular, t.hintInk); });
        EXPECT_TRUE(sameRegion(c, want, 0, 150, LW, 190)) << "open " << open;
        EXPECT_TRUE(sameRegion(c, want, 0, 215, LW, 250)) << "open " << open;
      }
    }
  }
}

TEST(Work, PanelShowsTheLast14Entries) {
  for (size_t count : {14u, 15u}) {
    auto a = makeApp();
    a->setScreen(scWork), a->details = true;
    std::vector<std::string> lines(count, "");
    lines[0] = "OLDEST";
    a->progress.takeLines(lines);
    Canvas c(1);
    a->Draw(c.img);
    EXPECT_EQ(c.ink(52, 268, 850, 500, logPanel).empty(), count == 15) << count;
  }
  // Long lines are shortened to 796 in the middle.
  auto a = makeApp();
  a->setScreen(scWork), a->details = true;
  a->progress.takeLines(std::vector<std::string>{std::string(400, 'x') + "END"});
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
    out.push_back(
        i % 5 == 0 ? text::strf("[%d/40] g++ -c %s part%d.cpp", i, std::string(300, 'I').c_str(), i)
        : i % 7 == 3 ? text::strf("[%d/40] Building part%d.cpp — données Ünïcode gyp", i, i)
                     : text::strf("[%d/40] Building part%d.cpp — gyp jq", i, i));
  for (double k : {1.0, 1.5, 2.0}) {
    auto copied = makeApp(k), drawn = makeApp(k);
    drawn->paint.stampsAllowed = false;
    for (size_t n = 1; n <= out.size(); n++) {
      for (App* a : {copied.get(), drawn.get()}) {
        a->setScreen(scWork), a->details = true, a->progress.steps = 40,
                              a->progress.step = static_cast<int64_t>(n);
        a->progress.takeLines(
            std::vector<std::string>(out.begin(), out.begin() + static_cast<ptrdiff_t>(n)));
        a->frame = static_cast<int64_t>(n);
      }
      Canvas x(k), y(k);
      copied->Draw(x.img);
      drawn->Draw(y.img);
      // Below the clock, which may turn a second between the two frames.
      ASSERT_TRUE(sameRegion(x, y, 0, 240, 900, 580)) << "scale " << k << ", " << n << " lines";
    }
    EXPECT_GT(copied->paint.pictures(), 0u) << k;
  }
}

// ---------------------------------------------------------------------------------------------
// Done screen

TEST(Done, PlayButtonsAndActions) {
  auto a = makeApp();
  a->setScreen(scDone);
  a->launchers = {"root/marrowvale/Marrow Vale (brasken).sh", "root/marrowvale/tools.sh", "c", "d",
                  "e"};
  Canvas c(1);
  a->Draw(c.img);
  expectRects(a->paint.hits(), {{36, 196, 456, 254},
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
  paintAs(*a, play, [&](Painter& p) {
    p.button(36, 196, 420, 58, "Play Marrow Vale", Role::primary, true, [] {});
  });
  EXPECT_TRUE(sameRegion(c, play, 36, 196, 456, 254));
  // The hint is drawn after the buttons, over the fifth.
  EXPECT_GT(c.count(36, 506, 456, 524, dim), 0);
  Canvas built(1);
  paintAs(*a, built, [&](Painter& p) {
    p.text(p.fit("Built in " + a->repoDir(), 14, regular, 828), 36, 156, 14, regular, dim);
  });
  EXPECT_TRUE(sameRegion(c, built, 0, 150, LW, 180));

  a->paint.hits()[7].fn();
  EXPECT_EQ(a->scr(), scStart);
}

TEST(Done, ThirdButtonFollowsTheBuiltCommit) {
  struct {
    std::string built;
    const char* label;
  } cases[] = {{"", "Rebuild"}, {commit, "Rebuild"}, {"0123abc", "Update to this version"}};
  for (const auto& t : cases) {
    auto a = makeApp();
    a->setScreen(scDone);
    a->st.Built = t.built;
    Canvas c(1);
    a->Draw(c.img);
    Canvas want(1);
    paintAs(*a, want,
            [&](Painter& p) { p.button(614, 304, 250, 42, t.label, Role::plain, true, [] {}); });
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
  for (const auto& c : cases) EXPECT_EQ(app::playLabel(c.path), c.want) << c.path;
}

// ---------------------------------------------------------------------------------------------
// Failure screen

// Tail entry i of `lines` is (i + 1) hash marks wide, so the right edge of a drawn row tells
// which entry it holds.
int entryOfRow(Canvas& c, App& a, double top, size_t row) {
  double y = top + 12 + 16.5 * static_cast<double>(row);
  auto box = c.ink(52, y, 856, std::min(y + 15, 504.0), logPanel);
  if (box.empty()) return -1;
  double hash = a.paint.width("#", 12, mono);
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
    a->setScreen(scFail);
    std::vector<std::string> words;
    for (int i = 0; i < t.reasonLines; i++) words.push_back(text::strf("Reason line %d", i));
    a->progress.reason = text::joinText(words, "\n");
    // 14 visible entries, 0 to 13, among blank ones and with trailing blanks.
    std::vector<std::string> lines;
    for (int i = 0; i < 14; i++) {
      lines.push_back(std::string(static_cast<size_t>(i + 1), '#') + "   ");
      if (i % 3 == 0) lines.push_back("   ");
      if (i % 4 == 0) lines.push_back("\t");
    }
    lines.push_back("");
    lines.push_back("  ");
    a->progress.takeLines(lines);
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
    a->setScreen(scFail);
    a->progress.reason =
        "The setup could not find a C++ compiler. Install one from your system's "
        "packages, or let the setup install it for you, and try the build again; the "
        "steps already done are kept.";
    if (withLog) a->logPath = "logs/build.log";
    Canvas c(1);
    a->Draw(c.img);
    EXPECT_GT(c.count(36, 120, 300, 150, bad), 0);
    auto reason = a->paint.wrap(a->progress.reason, 16, regular, 828);
    ASSERT_EQ(reason.size(), 2u);
    Canvas want(1);
    paintAs(*a, want, [&](Painter& p) { p.text(reason[0], 36, 160, 16, regular, ink); });
    paintAs(*a, want, [&](Painter& p) { p.text(reason[1], 36, 184, 16, regular, ink); });
    EXPECT_TRUE(sameRegion(c, want, 0, 158, LW, 212));

    if (withLog) {
      expectRects(a->paint.hits(),
                  {{36, 518, 196, 558}, {208, 518, 368, 558}, {664, 518, 864, 558}});
    } else {
      expectRects(a->paint.hits(), {{36, 518, 196, 558}, {664, 518, 864, 558}});
      EXPECT_COLOUR(c.at(212, 522), panel);
    }
    EXPECT_COLOUR(c.at(668, 522), a->accent);
    a->paint.hits()[0].fn();
    EXPECT_EQ(a->scr(), scStart);
  }
}

}  // namespace

}  // namespace brasken
