// Operations whose units have not landed yet.
#include "app.h"

void App::Draw(Image&) { nextHits.clear(); hover = false; }
void App::toPicker() { setScreen(scPick); }
void App::shotScene() {}
void App::saveShot(Image&) {}
bool manifest::isGame(const std::string& folder) const { return !folder.empty() && Game.Files.empty(); }
std::string manifest::filesText() const { return ""; }
std::pair<std::string, std::string> manifest::findGame() const { return {}; }
void App::build() {}
void App::cancel() {}
void App::findLaunchers() { launchers.clear(); }
void App::toPicker() { setScreen(scPick); }
void App::shotScene() {}
void App::saveShot(Image&) {}
void App::play(const std::string&) {}
void App::desktop() {}
void App::chooseGame() {}
void App::chooseRoot() {}
void App::drawChoose(Image&) {}
void App::drawPick(Image&) {}
void open(const std::string&) {}
namespace term {
void Kill(int64_t) {}
}
