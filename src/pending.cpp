// Operations whose units have not landed yet.
#include "app.h"

bool manifest::isGame(const std::string& folder) const { return !folder.empty() && Game.Files.empty(); }
std::string manifest::filesText() const { return ""; }
std::pair<std::string, std::string> manifest::findGame() const { return {}; }
void App::Draw(Image&) { nextHits.clear(); hover = false; }
void App::build() {}
void App::cancel() {}
void App::findLaunchers() { launchers.clear(); }
void App::toPicker() { setScreen(scPick); }
void App::shotScene() {}
void App::saveShot(Image&) {}
