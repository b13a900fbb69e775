// The display on Windows: per-monitor DPI awareness (version 2), with SDL scaling the window
// to the monitor so that the drawable's size tells the scale.
#include "win.h"

#include "display.h"

namespace display {

std::vector<std::pair<std::string, std::string>> hints() {
  return {{"SDL_WINDOWS_DPI_AWARENESS", "permonitorv2"}, {"SDL_WINDOWS_DPI_SCALING", "1"}};
}

void prepare() {
  // The application manifest declares the same; this covers a build without it.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

double pixelScale(const char*) { return 0; }

}  // namespace display
