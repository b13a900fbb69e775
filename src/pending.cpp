// Operations whose units have not landed yet.
#include "app.h"

void App::Draw(Image&) { nextHits.clear(); hover = false; }
void App::toPicker() { setScreen(scPick); }
void App::shotScene() {}
void App::saveShot(Image&) {}
