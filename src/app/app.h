// The application record: what the screens share, the parts that keep their own state (the
// painter, the build session, the picker, the keyboard's focus), the one lock and the queue by
// which background tasks hand work to the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window.h"
#include "builds/session.h"
#include "game/manifest.h"
#include "game/state.h"
#include "platform/desktop.h"
#include "sources/code_host.h"
#include "sources/releases.h"
#include "ui/focus.h"
#include "ui/painter.h"
#include "ui/picker.h"

enum screen : int { scStart = 0, scWork = 1, scDone = 2, scFail = 3, scChoose = 4, scPick = 5 };

constexpr double LW = 900, LH = 580;

class App : public Game {
 public:
  App();
  // Fields, in the order of the record's description. "mu" marks fields read and written only
  // while mu is held; scr is written only on the UI thread, always under mu.
  manifest m;
  state st;
  std::string stPath;
  Colour accent = defaultAccent;
  screen scr = scStart;
  std::string found;
  std::string msg;
  bool details = false;
  // The commit that a build fetches: the build setting, or in the all-games mode the picked
  // game's release tag.
  std::string commit;
  // Every frame is drawn through the painter, which owns the scale, the faces and the frame's
  // clickable areas; hits is the list of the frame drawn last, which clicks and keys act on.
  Painter paint;
  std::vector<hit> hits;
  std::mutex mu;
  // The build, and its progress as the frame being drawn shows it (copied once per frame).
  BuildSession session;
  Progress progress;                         // mu
  std::string newTag;                        // mu
  std::string newURL;                        // mu
  std::vector<std::function<void()>> later;  // mu
  // The build log of the latest build, which the failure screen opens.
  std::string logPath;
  std::vector<std::string> launchers;
  std::string shots;
  int64_t shotN = 0;
  bool quitting = false;
  std::optional<std::vector<entry>> games;
  Picker picker;
  Focus focus;
  int64_t frame = 0;
  // A build asked for while the last one was still stopping; it starts once that one ended.
  bool buildWaiting = false;
  // The release tag the last frame request saw (mu).
  std::string shownTag;
  // The frame number of the last picture taken by the screenshot mode.
  int64_t shotFrame = -1;
  // Where the pick task gets a game's newest release; tests point it at a local code host.
  // The code host, from the build settings.
  CodeHost host;
  std::function<Result<Release>(const std::string& repo)> releaseOf =
      [this](const std::string& repo) { return releaseFrom(host.api, host.raw, repo); };

  // The frame loop's three operations.
  bool Update() override;
  void Draw(Image& dst) override;
  Size Layout(int outsideW, int outsideH) override;
  // The header and the screen's body, drawn by Draw once or twice.
  void drawFrame(Painter& p);

  // Queues an action for the UI thread; safe from any thread.
  void queue(std::function<void()> fn);
  // Every write of scr goes through here (takes mu).
  void setScreen(screen s);
  // The cursor in logical units, truncated toward zero.
  std::pair<int, int> cursor() const;

  // The game: installing a manifest, its folders and its saved state (game.cpp).
  void load(const manifest& mf);
  std::string repoDir() const;
  void save();

  // The build (build.cpp).
  void build();
  void cancel();
  // A key on the progress screen that goes to the running setup as a terminal sends it; false
  // for the keys that drive the launcher (Tab, Esc, Enter and Space on a focused button).
  bool typeToSetup(const window::KeyPress& k);
  // The end of a build on the UI thread: launchers, then the done or failure screen.
  void buildEnded(int64_t serial, int64_t code, const std::string& builtCommit);

  // Launchers and the desktop (desktop.cpp).
  void findLaunchers();
  void play(const std::string& path);
  void desktop();
  void pickFolder(const std::string& title, std::function<void(std::string)> then);
  void chooseGame();
  void chooseRoot();

  // Screen bodies (ui/screen_*.cpp), drawn while Draw holds mu.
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

  // The screenshot mode (shots.cpp).
  void shotScene();
  void saveShot(Image& dst);
};

// The label of the Play button of a launcher.
std::string playLabel(const std::string& path);

// Builds the record: fonts, environment, and the manifest or the catalog.
Result<std::unique_ptr<App>> newApp(bool allGames);
