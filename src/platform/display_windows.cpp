// The display on Windows: per-monitor DPI awareness (version 2), and the window made and drawn
// in device pixels at the display's scale. SDL 2.26's own DPI scaling sizes the window in
// device pixels but gives the window a surface in window units, which it then stretches:
// blurred text at 150% and 200%.
#include "platform/win.h"

#include "platform/display.h"

namespace display {

std::vector<std::pair<std::string, std::string>> hints() {
  return {{"SDL_WINDOWS_DPI_AWARENESS", "permonitorv2"}, {"SDL_WINDOWS_DPI_SCALING", "0"}};
}

void prepare() {
  // The application manifest declares the same; this covers a build without it.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

double pixelScale(const char*) {
  UINT dpi = GetDpiForSystem();
  return dpi > 0 ? dpi / 96.0 : 0;
}

}  // namespace display
