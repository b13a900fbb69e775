// The application record: everything the launcher knows at run time, the screens, the one
// lock and the queue by which background tasks hand work to the UI thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window.h"
#include "build/line_ring.h"
#include "game/manifest.h"
#include "game/state.h"
#include "sources/fetch.h"

enum screen : int { scStart = 0, scWork = 1, scDone = 2, scFail = 3, scChoose = 4, scPick = 5 };

using action = std::function<void()>;

struct rect {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  // Minimum edges inside, maximum edges outside.
  bool contains(int x, int y) const { return minX <= x && x < maxX && minY <= y && y < maxY; }
};

struct hit {
  rect r;
  action fn;
  // What the keyboard needs: the label (Esc looks for Back), the accent-filled button (Enter
  // with nothing focused), and for the picker's games their place in the shown list.
  std::string label = {};
  bool primary = false;
  int64_t tag = -1;
  bool focusable = true;  // a scroll bar is dragged, not focused
};

struct FontSource;
struct Face;
struct GlyphAt;

// The record of one build, shared with its task; see build.cpp.
struct BuildJob;

constexpr double LW = 900, LH = 580;

class App : public Game {
 public:
  // Fields, in the order of the record's description. "mu" marks fields read and written only
  // while mu is held; scr is written only on the UI thread, always under mu.
  manifest m;
  state st;
  std::string stPath;
  Colour accent = rgb(0xd0342c);
  screen scr = scStart;
  std::string found;
  std::string msg;
  bool details = false;
  double k = 1;
  std::map<std::pair<int, int>, std::shared_ptr<Face>> faces;
  // Buttons that sit on the plain background (the picker's chips and games) are drawn once
  // into a picture and copied from then on; see draw.cpp. Kept within a byte budget, the least
  // recently used going first.
  bool stampButtons = false;
  bool stampsAllowed = true;  // off: everything is drawn in place (the tests compare both)
  struct Stamp {
    std::shared_ptr<cairo_surface_t> picture;
    size_t bytes = 0;
    int64_t used = 0;
  };
  std::map<std::string, Stamp> stamps;
  size_t stampBytes = 0;
  std::array<std::shared_ptr<FontSource>, 3> srcs;
  // What each frame draws on the window's frame, op by op: a hash of everything that decides
  // the op's pixels, and the device-pixel box they stay in. A frame on a kept target first only
  // notes its ops, then redraws, clipped, the boxes where they differ from the last frame's;
  // the rest of the target already holds the same pixels. See screens.cpp.
  struct Drawn {
    uint64_t hash;
    int x0, y0, x1, y1;
    bool operator==(const Drawn&) const = default;
  };
  std::vector<Drawn> drawn, lastDrawn;
  enum class Pass { whole, look, clipped } pass = Pass::whole;
  const Image* target = nullptr;
  int drawnW = 0, drawnH = 0;
  double drawnK = 0;
  // The clock of the frame being drawn: both passes show the same time.
  std::chrono::system_clock::time_point drawnAt;
  int64_t frame = 0;
  std::vector<hit> hits;
  std::vector<hit> nextHits;
  bool hover = false;
  std::mutex mu;
  LineRing lines{""};                           // mu
  int64_t step = 0;                             // mu
  int64_t steps = 0;                            // mu
  std::string stepText;                         // mu
  std::chrono::system_clock::time_point start;  // mu
  int64_t pid = 0;                              // mu
  std::string reason;                           // mu
  std::string logPath;
  std::string newTag;         // mu
  std::string newURL;         // mu
  std::vector<action> later;  // mu
  std::vector<std::string> launchers;
  std::string shots;
  int64_t shotN = 0;
  bool quitting = false;
  std::optional<std::vector<entry>> games;
  std::vector<bool> isBuilt;
  std::string plat;
  // The picker beyond one screen of games: what is typed to search, the first row shown, and
  // what the last frame laid out (rows in view and in all).
  std::string search;
  int64_t pickTop = 0;
  int64_t pickRows = 0, pickAllRows = 0;
  double pickY = 0;  // the grid's top
  // The scroll bar's drag: where on the thumb it was taken, in units from its top.
  bool dragging = false;
  double dragAt = 0;
  // The games the chip and the search leave, as indexes into games, and what they were made
  // for; the titles folded for search and fitted to their buttons, made once per catalog.
  std::vector<size_t> shownGames;
  std::string shownFor;
  std::vector<std::string> foldedTitles, fittedTitles;
  double fittedK = 0;
  const entry* cachedFor = nullptr;
  size_t cachedN = 0;

  // The keyboard: the focused item (an index into hits, or a game of the picker by its tag),
  // and whether its ring shows, which it does from a key press to the next click.
  int64_t focus = -1;
  int64_t focusTag = -1;
  bool ring = false;
  screen focusScreen = scStart;

  // The build that currently owns the progress fields (mu); see build.cpp.
  std::shared_ptr<BuildJob> job;
  // A build asked for while the last one was still stopping; it starts once that one ended.
  bool buildWaiting = false;
  // Held while a setup's tree is killed and while the build task reaps its setup, so that a kill
  // never meets a process id that the system has handed on. Taken before mu, never inside it.
  std::mutex killMu;
  // The release tag the last frame request saw (mu).
  std::string shownTag;
  // The frame number of the last picture taken by the screenshot mode.
  int64_t shotFrame = -1;
  // Where the pick task gets a game's newest release; tests point it at a local code host.
  std::function<Result<Release>(const std::string& repo)> releaseOf = release;

  // The frame loop's three operations.
  bool Update() override;
  void Draw(Image& dst) override;
  // The header and the screen's body, drawn by Draw once or twice.
  void drawFrame(Image& dst);
  // Notes an op drawn on the window's frame with its hash and device-pixel box; true when it is
  // only to be noted, not drawn.
  bool noteOp(const Image& dst, uint64_t hash, double x0, double y0, double x1, double y1);
  Size Layout(int outsideW, int outsideH) override;

  // Queues an action for the UI thread; safe from any thread.
  void queue(action fn);
  // Every write of scr goes through here (takes mu).
  void setScreen(screen s);

  // Saved state and folders (state.cpp).
  void load(const manifest& mf);
  std::string repoDir() const;
  void save();

  // The build (build.cpp).
  void build();
  void cancel();
  void setReason(const std::string& s);
  // Feeds what the setup printed, or a line of the build's own, to the screen lines, the
  // progress fields and the job's build log, cleaning it of escape sequences on the way.
  void out(BuildJob& j, std::string_view s);
  // Takes one read of the setup's output: what a sequence or character cut in two leaves
  // waits for the next read; the rest goes to out. takeRest passes on what still waits once
  // the output has ended.
  void take(BuildJob& j, std::string_view chunk);
  void takeRest(BuildJob& j);
  int64_t runBuild(BuildJob& j);
  void finish(BuildJob& j, int64_t code);
  // The end of a build on the UI thread: launchers, then the done or failure screen.
  void buildEnded(BuildJob& j, int64_t code);

  // Launchers and the desktop (desktop.cpp).
  void findLaunchers();
  void play(const std::string& path);
  void desktop();
  void pickFolder(const std::string& title, std::function<void(std::string)> then);
  void chooseGame();
  void chooseRoot();

  // Drawing primitives in logical units (draw.cpp).
  std::shared_ptr<Face> face(double size, int kind);
  void text(Image& dst, const std::string& s, double x, double y, double size, int kind, Colour c);
  // Shaped glyphs with the line's top left at the device point (x0, y0).
  void glyphsOn(Image& dst, Face& f, const std::vector<GlyphAt>& g, double x0, double y0, Colour c);
  double width(const std::string& s, double size, int kind);
  std::vector<std::string> wrap(const std::string& s, double size, int kind, double w);
  std::string fit(const std::string& s, double size, int kind, double w);
  void rect(Image& dst, double x, double y, double w, double h, Colour c);
  void round(Image& dst, double x, double y, double w, double h, double r, Colour c);
  void dot(Image& dst, double x, double y, Colour c);
  void button(Image& dst, double x, double y, double w, double h, const std::string& label,
              bool primary, bool on, action fn);
  void card(Image& dst, double y, double h, const std::string& label);
  void paintButton(Image& dst, double x, double y, double w, double h, const std::string& label,
                   bool primary, Colour fill, Colour fg);
  void stamp(Image& dst, double x, double y, double w, double h, const std::string& label,
             bool primary, Colour fill, Colour fg);
  // Text fitted to fitW in the box (x, y, w, h) on a plain colour, copied from its picture
  // while it stays the same; see draw.cpp. False when it was drawn in place instead (its ink
  // may then reach below the box, so what follows must be drawn in place too).
  bool stampText(Image& dst, const std::string& s, double x, double y, double w, double h,
                 double size, int kind, Colour fg, Colour under, double fitW);
  // Copies the picture kept under key to (x0, y0), painting it first (onto the colour under)
  // when there is none; paint says whether its picture may be copied. False when it was
  // painted in place.
  bool copyStamp(Image& dst, std::string& key, double x0, double y0, int pw, int ph, Colour under,
                 const std::function<bool(Image&)>& paint);
  // The cursor in logical units, truncated toward zero.
  std::pair<int, int> cursor() const;

  // Screen bodies (screens.cpp, choose.cpp, all.cpp), drawn while Draw holds mu.
  void drawStart(Image& dst);
  void drawWork(Image& dst);
  void drawDone(Image& dst);
  void drawFail(Image& dst);
  void drawChoose(Image& dst);
  void drawPick(Image& dst);
  void toggle(const std::string& id);

  // The keyboard (keys.cpp): Tab and Shift+Tab move the focus, Enter and Space activate,
  // Esc goes back; the picker's own keys go to pickKey. What comes after an activation is
  // returned, to wait for the frame that the activation leads to.
  std::vector<window::KeyPress> keys(std::vector<window::KeyPress>& presses);
  void drawRing(Image& dst);

  // The all-games mode (all.cpp).
  void toPicker();
  void pick(const entry& e);
  // The games the chip and the search leave, worked out again when either changed.
  const std::vector<size_t>& shown();
  // Scrolls the grid so that its first row is top, kept within the rows there are.
  void scrollPick(int64_t top);
  // Follows the scroll bar's thumb to the cursor while the left button holds it.
  void dragPick();
  // A key on the picker; true when it was the picker's to take.
  bool pickKey(const window::KeyPress& k);

  // The screenshot mode (shots.cpp).
  void shotScene();
  void saveShot(Image& dst);
};

// The distinct platforms of a catalog, the most frequent first, ties in order of appearance.
std::vector<std::string> platforms(const std::vector<entry>& games);
// The label of the Play button of a launcher.
std::string playLabel(const std::string& path);
// Hands a file, folder or web address to the system's default handler, without waiting.
void open(const std::string& target);

// Builds the record: fonts, environment, and the manifest or the catalog.
Result<std::unique_ptr<App>> newApp(bool allGames);
