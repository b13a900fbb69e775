// The real executable, run as a user runs it: its command line, its fatal path, and its
// window under a private X server.
#include <cairo.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>

#include "base/text.h"
#include "game/manifest.h"
#include "testutil.h"

namespace brasken {

namespace {

const char* stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";

struct Env {
  TempDir tmp;
  std::map<std::string, std::string> vars() const {
    return {{"XDG_CONFIG_HOME", tmp.path() + "/config"},
            {"HOME", tmp.path() + "/home"},
            {"XDG_CACHE_HOME", tmp.path() + "/cache"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"SDL_VIDEODRIVER", ""}};
  }
  std::string log() const { return slurp(tmp.path() + "/config/brasken-launcher/launcher.log"); }
};

}  // namespace

TEST(Launcher, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errHas;
  };
  const Case cases[] = {
      {{"-h"}, 0, "start building at once"},
      {{"--help"}, 0, "render each screen into this folder"},
      {{"-nope"}, 2, "flag provided but not defined: -nope"},
      {{"-shots"}, 2, "flag needs an argument: -shots"},
      {{"-build=maybe"}, 2, "invalid boolean value"},
  };
  for (const auto& c : cases) {
    Env env;
    std::vector<std::string> argv = {LAUNCHER};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcResult r = runProgram(argv, env.vars());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the all-games launcher"), std::string::npos)
        << "usage missing: " << r.err;
    EXPECT_EQ(env.log(), "") << "no start line for " << c.args[0];
  }
}

TEST(Launcher, UndecodableDataIsFatal) {
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    const char* prefix;
  };
  const Case cases[] = {{BROKEN_MANIFEST_LAUNCHER, {}, "launcher.json: "},
                        {BROKEN_CATALOG_LAUNCHER, {"-all"}, "catalog.json: "}};
  for (const auto& c : cases) {
    Env env;
    std::vector<std::string> argv = {c.exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ProcResult r = runProgram(argv, env.vars());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(c.prefix, 0), 0u) << r.err;
    // Exactly the start line and the stop line of this run.
    std::string first = r.err.substr(0, r.err.size() - 1);
    EXPECT_TRUE(RE2::FullMatch(env.log(), std::string(stamp) + " start " + c.exe +
                                              " v0\\.7\\.1 \\([0-9a-f]{40}\\)\n" + stamp +
                                              " stopped: " + RE2::QuoteMeta(first) + "\n"))
        << env.log();
  }
}

TEST(Launcher, WindowOpensTitledAndClosesWithStatusZero) {
  Xvfb x;
  ASSERT_TRUE(x.ok()) << "Xvfb did not start";
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    std::string title;
  };
  const Case cases[] = {
      {LAUNCHER, {}, "Marrow Vale \u2014 brasken installer v0.7.1"},
      {LAUNCHER, {"-all"}, "Brasken launcher v0.7.1"},
      {ALL_LAUNCHER, {}, "Brasken launcher v0.7.1"},
      {ALL_LAUNCHER, {"-all=false"}, "Marrow Vale \u2014 brasken installer v0.7.1"},
  };
  for (const auto& c : cases) {
    Env env;
    auto vars = env.vars();
    vars["DISPLAY"] = x.display();
    vars["SDL_RENDER_DRIVER"] = "software";
    std::vector<std::string> argv = {c.exe};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Child launcher(argv, vars);
    X11Window w(x.display(), "brasken|Brasken");
    ASSERT_TRUE(w.ok()) << c.exe;
    EXPECT_EQ(w.title(), c.title);
    EXPECT_EQ(w.size(), (std::pair{900, 580}));
    launcher.signal(SIGTERM);  // no window manager here: SIGTERM is the close request
    EXPECT_EQ(launcher.wait(10), 0) << launcher.err();
    EXPECT_TRUE(RE2::PartialMatch(env.log(), std::string("^") + stamp + " start ")) << env.log();
  }
}

TEST(Launcher, WindowFollowsTheDesktopScale) {
  Xvfb x;
  ASSERT_TRUE(x.ok());
  ProcResult r =
      runProgram({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}, {{"DISPLAY", x.display()}});
  ASSERT_EQ(r.status, 0) << r.err;
  Env env;
  std::string game = env.tmp.mkdir("game");
  env.tmp.write("game/Bin/Vale.exe");
  env.tmp.write("config/brasken-launcher/marrowvale.json", R"({"game": ")" + game + R"("})");
  auto vars = env.vars();
  vars["DISPLAY"] = x.display();
  Child launcher({LAUNCHER}, vars);
  X11Window w(x.display(), "brasken");
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.size(), (std::pair{1800, 1160}));
  // Drawn at device resolution: the main button's accent and the card's panel at twice the
  // logical coordinates; a click there lands on the button.
  const Colour panel = ui::rgb(0x1a1f2b), accent = ui::rgb(0x3c9a2e), edge = ui::rgb(0x2a3142);
  EXPECT_EQ(w.shows({{{1280, 964}, accent}, {{80, 600}, panel}}), "");
  w.click(1500, 1010);
  EXPECT_EQ(w.shows({{{122, 396}, edge}, {{80, 600}, ui::rgb(0x10131a)}}), "")
      << "the choice screen";
  launcher.signal(SIGINT);
  EXPECT_EQ(launcher.wait(10), 0);
}

TEST(Launcher, WindowCarriesTheIcon) {
  Xvfb x;
  ASSERT_TRUE(x.ok());
  Env env;
  auto vars = env.vars();
  vars["DISPLAY"] = x.display();
  Child launcher({LAUNCHER}, vars);
  X11Window w(x.display(), "brasken");
  ASSERT_TRUE(w.ok());
  X11Window::Icon icon = w.icon();
  ASSERT_EQ(icon.w, 64);
  ASSERT_EQ(icon.h, 64);
  // The middle slab in this game's accent, the tile and the gap between two slabs in the
  // window's background, the corner outside the rounded tile clear.
  const Colour accent = ui::rgb(0x3c9a2e), bg = ui::rgb(0x10131a), edge = ui::rgb(0x2a3142);
  EXPECT_EQ(icon.at(32, 32), accent);
  EXPECT_EQ(icon.at(10, 32), bg);
  EXPECT_EQ(icon.at(32, 22), bg);
  EXPECT_EQ(icon.at(0, 0).a, 0);
  // The tile's rim fades out over the transparent corners: its colour stays the rim's own, as
  // only straight (not premultiplied) alpha gives.
  int rim = 0;
  for (int row = 0; row < icon.h; row++) {
    for (int col = 0; col < icon.w; col++) {
      Colour c = icon.at(col, row);
      if (c.a < 64 || c.a == 255) continue;
      rim++;
      EXPECT_LE(std::abs(c.r - edge.r) + std::abs(c.g - edge.g) + std::abs(c.b - edge.b), 6)
          << "(" << col << "," << row << ") is " << hex(c) << " at alpha " << int(c.a);
    }
  }
  EXPECT_GT(rim, 8);
  launcher.signal(SIGTERM);
  EXPECT_EQ(launcher.wait(10), 0);
}

TEST(Launcher, ScreenshotModeWritesEveryScreenAndQuits) {
  Xvfb x;
  ASSERT_TRUE(x.ok());
  // Points that tell the scenes apart: the found and not-found dots, a ticked card.
  const Colour good = ui::rgb(0x4cc38a), warn = ui::rgb(0xe5b450), green = ui::rgb(0x3c9a2e),
               red = ui::rgb(0xd0342c);
  struct Mark {
    int picture, x, y;
    Colour c;
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string folder;
    int pictures;
    std::vector<Mark> marks;
    // The language as the system names it, and the one the launcher speaks.
    std::map<std::string, std::string> language = {};
    const char* speaks = "en";
  } cases[] = {
      {"single game",
       {},
       "shots",
       7,
       {{0, 62, 167, good}, {1, 62, 167, warn}, {6, 61, 198, green}}},
      {"all games", {"-all"}, "shots", 1, {{0, 40, 126, red}}},  // the "All games" chip
      {"folder under a file", {}, "blocker/shots", 0, {}},
      {"in German", {}, "shots", 7, {{0, 62, 167, good}}, {{"LANG", "de_DE.UTF-8"}}, "de"},
      // Mirrored: the found game's dot sits at the right, the main button at the left.
      {"in Arabic",
       {},
       "shots",
       7,
       {{0, 900 - 62, 167, good}, {1, 900 - 62, 167, warn}, {0, 40, 505, green}},
       {{"LANG", "ar_EG.UTF-8"}},
       "ar"},
      {"in Swedish, which it does not speak", {}, "shots", 7, {}, {{"LANG", "sv_SE.UTF-8"}}, "en"},
      {"LANGUAGE first",
       {},
       "shots",
       7,
       {},
       {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "sv:pt_BR"}},
       "pt_BR"},
  };
  std::string english;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    env.tmp.write("blocker");
    auto vars = env.vars();
    vars["DISPLAY"] = x.display();
    vars["TMPDIR"] = env.tmp.mkdir("tmp");
    vars["LC_ALL"] = "";
    vars["LANGUAGE"] = "";
    for (const auto& [k, v] : c.language) vars[k] = v;
    std::string dir = env.tmp.path() + "/" + c.folder;
    std::vector<std::string> argv = {LAUNCHER};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"-shots", dir});
    ProcResult r = runProgram(argv, vars, 60);
    EXPECT_EQ(r.status, 0) << r.err;
    for (int n = 0; n < c.pictures; n++) {
      Surface pic = readPNG(dir + text::strf("/screen-%d.png", n));
      ASSERT_TRUE(pic) << n;
      EXPECT_EQ(cairo_image_surface_get_width(pic.get()), 900);
      EXPECT_EQ(cairo_image_surface_get_height(pic.get()), 580);
      for (const auto& m : c.marks)
        if (m.picture == n) {
          EXPECT_EQ(hex(pixel(pic.get(), m.x, m.y)), hex(m.c)) << "picture " << n;
        }
    }
    // The header's second line, which holds no path: English in English, other words in
    // another language.
    if (c.pictures) {
      Surface pic = readPNG(dir + "/screen-0.png");
      ASSERT_TRUE(pic);
      std::string line;
      for (int y = 56; y < 80; y++)
        for (int px = 36; px < 700; px++) line += hex(pixel(pic.get(), px, y));
      if (english.empty()) english = line;
      EXPECT_EQ(line == english, std::string(c.speaks) == "en") << c.speaks;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + text::strf("/screen-%d.png", c.pictures)));
  }
}

// The choice screen in the real window, driven by real clicks. The launcher's code host is a
// closed local port, and its build button is never clicked.
TEST(Launcher, ChoiceScreenByRealClicks) {
  Xvfb x("1024x768x24");  // small, for quick pictures of the whole screen
  ASSERT_TRUE(x.ok());
  Env env;
  std::string game = env.tmp.mkdir("game");
  env.tmp.write("game/Bin/Vale.exe");
  env.tmp.write("config/brasken-launcher/marrowvale.json",
                R"({"root": ")" + env.tmp.mkdir("root") + R"(", "game": ")" + game + R"("})");
  auto vars = env.vars();
  vars["DISPLAY"] = x.display();
  Child launcher({OFFLINE_LAUNCHER}, vars);
  X11Window w(x.display(), "brasken");
  ASSERT_TRUE(w.ok());
  auto shows = [&](const std::vector<std::pair<std::pair<int, int>, Colour>>& want) {
    return w.shows(want);
  };
  auto click = [&](int px, int py) { w.click(px, py); };
  const Colour bg = ui::rgb(0x10131a), panel = ui::rgb(0x1a1f2b), edge = ui::rgb(0x2a3142),
               accent = ui::rgb(0x3c9a2e), hovered = ui::rgb(0x262b37);

  // The start screen with the game found: the main button leads to the choices. A click on the
  // bare background keeps the cursor off anything that lights up.
  EXPECT_EQ(shows({{{640, 482}, accent}, {{40, 300}, panel}}), "");
  click(4, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Surface first = w.picture();
  ASSERT_TRUE(first);
  click(750, 505);
  EXPECT_EQ(shows({{{40, 300}, bg},
                   {{38, 208}, panel},
                   {{61, 198}, edge},
                   {{338, 200}, edge},
                   {{668, 514}, panel}}),
            "");

  // Ticking the second card: its box turns accent with the white tick, the cursor over it
  // lightens it, and the build button comes on.
  click(400, 200);
  EXPECT_EQ(shows({{{338, 200}, accent},
                   {{345, 186}, hovered},
                   {{61, 198}, edge},
                   {{38, 208}, panel},
                   {{668, 514}, accent}}),
            "");
  Surface s = w.picture();
  ASSERT_TRUE(s);
  int whites = 0;
  for (int py = 197; py < 219; py++)
    for (int px = 327; px < 349; px++)
      whites += pixel(s.get(), px, py) == Colour{255, 255, 255, 255};
  EXPECT_GT(whites, 10);

  click(288, 538);  // Select all
  EXPECT_EQ(shows({{{61, 198}, accent}, {{338, 200}, accent}, {{668, 514}, accent}}), "");
  click(288, 538);  // Select none
  EXPECT_EQ(shows({{{61, 198}, edge}, {{338, 200}, edge}, {{668, 514}, panel}}), "");
  click(116, 538);  // Back
  EXPECT_EQ(shows({{{40, 300}, panel}, {{640, 482}, accent}}), "");

  // Only the rows that change go to the window; back where it began, the window shows the very
  // pixels it showed then, with nothing of the other screen left.
  click(4, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Surface again = w.picture();
  ASSERT_TRUE(again);
  int differ = 0;
  for (int py = 0; py < 580; py++)
    for (int px = 0; px < 900; px++)
      differ += pixel(first.get(), px, py) != pixel(again.get(), px, py);
  EXPECT_EQ(differ, 0);

  launcher.signal(SIGTERM);
  EXPECT_EQ(launcher.wait(10), 0) << launcher.err();
}

}  // namespace brasken
