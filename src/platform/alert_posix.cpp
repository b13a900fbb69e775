// The fatal message box on systems other than Windows: SDL's error box, when a display is
// there; standard error (written by fatal) otherwise.
#include <SDL.h>

#include "base/i18n.h"
#include "platform/alert.h"

namespace brasken {

namespace diag {

void alert(const std::string& text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, i18n::tr("brasken installer").c_str(),
                           text.c_str(), nullptr);
}

}  // namespace diag

}  // namespace brasken
