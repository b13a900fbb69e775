// Operations whose units have not landed yet.
#include "app.h"

void App::toPicker() { setScreen(scPick); }
void App::shotScene() {}
void App::saveShot(Image&) {}
void App::drawChoose(Image&) {}
void App::drawPick(Image&) {}
