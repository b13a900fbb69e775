// The application record: what the screens share, the parts that keep their own state (the
// painter, the build session, the picker, the keyboard's focus), and the inbox by which
// background tasks hand work to the UI thread. Every field is the UI thread's: a task never
// touches the record, it posts an action that the next tick runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/announcer.h"
#include "app/screen.h"
#include "app/window.h"
#include "base/inbox.h"
#include "base/tasks.h"
#include "builds/session.h"
#include "game/manifest.h"
#include "game/state.h"
#include "platform/access.h"
#include "platform/desktop.h"
#include "platform/display.h"
#include "sources/code_host.h"
#include "sources/releases.h"
#include "ui/focus.h"
#include "ui/painter.h"
#include "ui/picker.h"

namespace brasken {

constexpr double LW = 900, LH = 580;

class App : public FrameLoop {
 public:
  App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  // Fields, in the order of the record's description.
  manifest m;
  state st;
  std::string stPath;
  Colour accent = defaultAccent;
  std::string found;
  std::string msg;
  bool details = false;
  // The commit that a build fetches: the build setting, or in the all-games mode the picked
  // game's release tag.
  std::string commit;
  // The code host, from the build settings.
  CodeHost host;
  // Every frame is drawn through the painter, which owns the scale, the faces and the frame's
  // clickable areas; hits is the list of the frame drawn last, which clicks and keys act on.
  Painter paint;
  std::vector<hit> hits;
  // What background tasks hand to the UI thread; drained at the start of every tick. Declared
  // before the session and the tasks, which post to it until they end.
  Inbox inbox;
  // The build, and its progress as the frame being drawn shows it (copied once per frame).
  BuildSession session;
  Progress progress;
  // A newer release of the installer than this one, as the release check found it.
  std::string newTag;
  std::string newURL;
  // The build log of the latest build, which the failure screen opens.
  std::string logPath;
  std::vector<std::string> launchers;
  // The next tick ends the frame loop, as closing the window does.
  bool quitting = false;
  // Every frame is drawn whole rather than over the last one (the screenshot mode's pictures).
  bool wholeFrames = false;
  std::optional<std::vector<entry>> games;
  Picker picker;
  Focus focus;
  // What the system asks of the drawing (high contrast, fewer animations), as read last.
  display::Wishes wishes;
  // Reads the system's wishes and takes the palette they ask for.
  void heedWishes();
  // The accessibility tree's bridge to the system, and what it says without being asked.
  access::Bridge a11y;
  Announcer announcer;
  int64_t frame = 0;
  // A build asked for while the last one was still stopping; it starts once that one ended.
  bool buildWaiting = false;
  // Where the pick task gets a game's newest release; tests point it at a local code host.
  std::function<Result<sources::Release>(const std::string& repo)> releaseOf =
      [this](const std::string& repo) { return sources::releaseFrom(host.api, host.raw, repo); };

  // The frame loop's three operations.
  bool Update() override;
  void Draw(Image& dst) override;
  Size Layout(int outsideW, int outsideH) override;
  void Opened(SDL_Window* window) override;
  bool Serve() override;
  // Tells the accessibility tree what the window shows now, from a frame drawn only for it: a
  // client asks before the next frame.
  void tellNow();
  // The header and the screen's body, drawn by Draw once or twice.
  void drawFrame(Painter& p);

  // The screen shown.
  screen scr() const { return scr_; }
  // Every change of screen goes through here: a build whose progress is left counts as
  // cancelled when it ends.
  void setScreen(screen s);
  // The cursor in logical units, truncated toward zero.
  std::pair<int, int> cursor() const;
  // Asks the code host, on a task of its own, for a newer release than running; one that is
  // found shows as the header's download button.
  void checkRelease(const std::string& running);

  // The game: installing a manifest, its folders and its saved state (load.cpp).
  void load(const manifest& mf);
  std::string repoDir() const;
  // Writes the saved state; a failure is noted in the diagnostics log, and the build goes on.
  void save();

  // The build (build.cpp).
  void build();
  void cancel();
  // A key on the progress screen that goes to the running setup as a terminal sends it; false
  // for the keys that drive the launcher (Tab, Esc, Enter and Space on a focused button).
  bool typeToSetup(const window::KeyPress& k);
  // The end of a build on the UI thread: launchers, then the done or failure screen.
  void buildEnded(int64_t serial, Outcome outcome, const std::string& builtCommit);

  // Launchers and the desktop (desktop.cpp).
  void findLaunchers();
  void play(const std::string& path);
  void desktop();
  void pickFolder(const std::string& title, std::function<void(std::string)> then);
  void chooseGame();
  void chooseRoot();

  // Screen bodies (screens/*.cpp).
  void drawStart(Painter& p);
  void drawWork(Painter& p);
  void drawDone(Painter& p);
  void drawFail(Painter& p);
  void drawChoose(Painter& p);
  void drawPick(Painter& p);
  void toggle(const std::string& id);

  // The all-games mode (all_games.cpp).
  void toPicker();
  void pick(const entry& e);

 private:
  screen scr_ = scStart;
  bool opened_ = false;                 // the window showed its first frame
  std::vector<access::Request> asked_;  // what a screen reader asked, waiting for its frame
  // The record's background tasks (the pick, the folder dialog, the release check). Declared
  // last, so that they end first: nothing they post to is gone before them.
  Tasks tasks_;
};

namespace app {

// The label of the Play button of a launcher.
std::string playLabel(const std::string& path);

// Builds the record: fonts, environment, and the manifest or the catalog.
Result<std::unique_ptr<App>> newApp(bool allGames);

}  // namespace app

}  // namespace brasken
