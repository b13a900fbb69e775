// The screenshot mode: its scenes in order, each pictured once, and how its script ends.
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
#include "app/shots.h"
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
// Screenshot mode

// Runs ticks as the frame loop does, each followed by `draws` frames, until Update ends the
// loop; gives the tick that ended it. check(frame) runs after each Update, before the frames.
// A message stands on the message line before every setup tick (the script must clear it),
// and every frame after a tick's first shows another message: a picture with either is wrong.
template <class F>
int64_t runLoop(Shots& s, App& a, Canvas& c, int draws, F check) {
  for (int i = 0; i < 200; i++) {
    if ((a.frame + 1) % 8 == 1) a.msg = "stale";
    if (s.Update()) return a.frame;
    check(a.frame);
    for (int d = 0; d < draws; d++) {
      std::string keep = a.msg;
      if (d > 0) a.msg = "second frame";
      s.Draw(c.img);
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
  const Colour logPanel = ui::rgb(0x0a0c11);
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
    SCOPED_TRACE(text::strf("k %g", k));
    TempDir tmp;
    ScopedEnv env({{"TMPDIR", tmp.path() + "/t"}, {"HOME", tmp.path()}});
    auto a = makeApp(k);
    a->m.Game = {
        "Sample", {"Data/GAME.EXE|data/game.exe", "setup_*.exe", "a?c.dat"}, "Sample Steam", {}};
    a->m.Choices = choices(5);
    Shots s(*a, tmp.path() + "/shots/deeper");
    Canvas c(k);
    std::vector<screen> seen;
    int64_t end = runLoop(s, *a, c, 2, [&](int64_t frame) {
      if (frame % 8 != 1) return;
      seen.push_back(a->scr());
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
          EXPECT_EQ(os::dirOf(l), a->repoDir());
          EXPECT_TRUE(l.ends_with(" (brasken).cmd")) << l;
        }
      }
      if (frame == 41) {
        EXPECT_EQ(a->logPath, "x");
        EXPECT_FALSE(a->progress.reason.empty());
        // The failure screen's tail: the sample's lines that show something, then the setup's.
        const auto& t = a->progress.showing;
        ASSERT_EQ(t.size(), 11u);
        EXPECT_TRUE(t[6].starts_with("[1/11] "));
        for (int i = 7; i < 10; i++) EXPECT_TRUE(t[i].starts_with("  ")) << i;
        EXPECT_EQ(t[10], "Setup stopped: " + a->progress.reason);
      }
      if (frame == 49) {
        EXPECT_EQ(a->st.Picked, (std::vector<std::string>{"c0", "c4"}));
      }
      // The sample output and progress, in every scene.
      const Progress& g = a->progress;
      // The failure scene adds lines of its own, and the panel keeps the newest 14.
      size_t from = frame >= 41 && frame < 49 ? 1 : 0;
      const auto& l = g.lines;
      ASSERT_GE(l.size() + from, 8u);
      if (from == 0) {
        EXPECT_TRUE(l[0].starts_with("[2/11] "));
      }
      EXPECT_EQ(l[1 - from], "  Already in game\\ (skipping).");
      EXPECT_EQ(l[2 - from], "");
      EXPECT_TRUE(l[3 - from].starts_with("[3/11] "));
      EXPECT_EQ(l[4 - from], "  Already done (skipping).");
      EXPECT_EQ(l[5 - from], "");
      EXPECT_TRUE(l[6 - from].starts_with("[4/11] "));
      EXPECT_TRUE(l[7 - from].starts_with("  ") && l[7 - from].size() > 2);
      EXPECT_EQ(g.stepText, l[6 - from].substr(7));
      EXPECT_EQ(g.step, 4);
      EXPECT_EQ(g.steps, 11);
      auto ago = std::chrono::system_clock::now() - g.start;
      EXPECT_NEAR(std::chrono::duration<double>(ago).count(), 754, 2);
    });
    // Scenes 0 to 6; tick 57 sets quitting instead of scene 7 and the loop ends on tick 58.
    EXPECT_EQ(seen, (std::vector<screen>{scStart, scStart, scWork, scWork, scDone, scFail, scChoose,
                                         scChoose}));
    EXPECT_EQ(end, 58);
    EXPECT_EQ(s.taken(), 7);
    std::string sample = tmp.path() + "/t/SteamLibrary/steamapps/common/Sample Steam";
    EXPECT_TRUE(os::fileExists(sample + "/Data/GAME.EXE"));
    EXPECT_TRUE(os::fileExists(sample + "/setup_game.exe"));
    EXPECT_TRUE(os::fileExists(sample + "/axc.dat"));

    auto marks = sceneMarks(*a);
    for (int n = 0; n < 7; n++) {
      SCOPED_TRACE(text::strf("picture %d", n));
      Surface pic = readPNG(s.dir() + text::strf("/screen-%d.png", n));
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
      ASSERT_EQ(stat((s.dir() + text::strf("/screen-%d.png", n)).c_str(), &sb), 0);
      EXPECT_EQ(sb.st_mode & 0777, 0666 & ~mask);
    }
    EXPECT_FALSE(os::fileExists(s.dir() + "/screen-7.png"));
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
    Shots s(*a, tmp.path() + "/" + t.folder);
    Canvas c(1);
    EXPECT_EQ(runLoop(s, *a, c, 1, [](int64_t) {}), t.end);
    EXPECT_EQ(s.taken(), t.pictures);
    if (t.picker) {
      EXPECT_EQ(a->scr(), scPick);
    }
    for (int n = 0; n <= t.pictures; n++)
      EXPECT_EQ(os::fileExists(s.dir() + text::strf("/screen-%d.png", n)),
                t.written && n < t.pictures)
          << n;
  }
}

// A click during the mode acts until the next scene is set up.
TEST(Shots, ClicksStillWorkBetweenScenes) {
  TempDir tmp;
  ScopedEnv env({{"TMPDIR", tmp.path()}});
  auto a = makeApp();
  a->m.Choices = choices(2);
  Shots s(*a, tmp.path() + "/shots");
  Canvas c(1);
  for (int i = 0; i < 3; i++) {
    s.Update();
    s.Draw(c.img);
  }
  ASSERT_EQ(a->scr(), scStart);  // scene 0, the game found
  window::input().justPressed = true;
  window::input().pressX = 700, window::input().pressY = 500;
  s.Update();
  EXPECT_EQ(a->scr(), scChoose);
  while (a->frame % 8 != 1) s.Update();
  // No frame was drawn on tick 7, so no picture: scene 0 is set up again.
  EXPECT_EQ(s.taken(), 0);
  EXPECT_EQ(a->scr(), scStart);
}

}  // namespace

}  // namespace brasken
