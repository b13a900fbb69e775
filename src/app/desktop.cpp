// What the record does with the desktop: the launchers, Play, shortcuts, and the folder dialog
// of the start screen.
#include "app/app.h"
#include "base/i18n.h"
#include "base/text.h"
#include "game/launchers.h"

namespace brasken {

void App::findLaunchers() { launchers = game::findLaunchersIn(repoDir(), m.Play); }

void App::play(const std::string& path) {
  if (auto st = desktop::playCommand(path).Spawn(); !st)
    msg = i18n::tr("Could not start it: {reason}", {{"reason", st.error().msg}});
}

void App::desktop() {
  auto made = desktop::makeShortcuts(m.name(), launchers);
  msg = made ? *made
             : i18n::tr("Could not make the shortcuts: {reason}", {{"reason", made.error().msg}});
}

void App::pickFolder(const std::string& title, std::function<void(std::string)> then) {
  // The dialog is a process of its own; the window stays live while it is open.
  tasks_.start([this, title, then = std::move(then)] {
    auto r = desktop::folderDialog(title);
    if (!r) {
      inbox.post([this, p = r.error().msg] { msg = p; });
      return;
    }
    if (!*r) return;
    std::string path(text::trimSpace(**r));
    // A trailing separator goes, but not the one of a root ("/", "D:\\"), which would then name
    // another folder (the current one of drive D).
    while (path.size() >= 2 && (path.back() == '/' || path.back() == '\\') &&
           path[path.size() - 2] != ':')
      path.pop_back();
    if (path.empty()) return;
    inbox.post([then, path] { then(path); });
  });
}

void App::chooseGame() {
  pickFolder(i18n::tr("The folder {game} is installed in", {{"game", m.Game.Name}}),
             [this](std::string path) {
               if (m.isGame(path)) {
                 st.Game = path;
                 found = i18n::tr("Chosen by you");
                 msg.clear();
               } else {
                 msg =
                     i18n::tr("That folder has no {files}. Pick the one the game is installed in.",
                              {{"files", m.filesText()}});
               }
             });
}

void App::chooseRoot() {
  pickFolder(i18n::tr("Where to build it"), [this](std::string path) {
    st.Root = path;
    findLaunchers();
  });
}

}  // namespace brasken
