// The display on systems other than Windows. X11 has no per-monitor scale of its own: the
// desktop's choice is the Xft.dpi resource (96 is a scale of 1). Wayland scales windows itself.
#include "platform/display.h"

#include "platform/access_module_posix.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#if defined(BRASKEN_HAVE_X11)
#include <X11/Xlib.h>
#endif

namespace brasken {

namespace display {

// SIGINT and SIGTERM are the launcher's own from its start (os::watchCloseRequests): SDL's
// handlers would only come with its video.
std::vector<std::pair<std::string, std::string>> hints() {
  return {{"SDL_NO_SIGNAL_HANDLERS", "1"}};
}

void prepare() {}

double pixelScale(const char* videoDriver) {
  if (!videoDriver || std::strcmp(videoDriver, "x11") != 0) return 0;
  double scale = 1;
#if defined(BRASKEN_HAVE_X11)
  if (Display* d = XOpenDisplay(nullptr)) {
    if (const char* dpi = XGetDefault(d, "Xft", "dpi")) {
      double v = std::atof(dpi);
      if (v >= 48 && v <= 960) scale = v / 96.0;
    }
    XCloseDisplay(d);
  }
#endif
  return scale;
}

// X11 tells no scale per monitor, and Wayland scales the window itself.
void follow(SDL_Window*) {}
double scaleChanged() { return 0; }

bool wishesMoved() { return false; }

Wishes wishes() {
  // GIO, which reads them, lives in the desktop module with ATK: loaded once, after the first
  // frame, as the bridge is.
  Wishes w;
  void* module = access::desktopModule();
  auto read = module ? reinterpret_cast<access::WishesReader>(dlsym(module, access::wishesReader))
                     : nullptr;
  if (read) read(&w);
  return w;
}

}  // namespace display

}  // namespace brasken
