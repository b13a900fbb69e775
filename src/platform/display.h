// What the window needs to know of the display system, per platform.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct SDL_Window;

namespace brasken {

namespace display {

// Hints for the window library, set before it starts (Windows: per-monitor DPI scaling).
std::vector<std::pair<std::string, std::string>> hints();
// Called once before the window library starts.
void prepare();
// The desktop's scale factor when the window system works in device pixels (X11); 0 when the
// window system scales windows itself and the drawable size tells the factor.
double pixelScale(const char* videoDriver);
// Follows the window's moves between monitors of another scale (Windows: per-monitor DPI, the
// window taking the rectangle the system suggests); nothing to do elsewhere.
void follow(SDL_Window* window);
// The window's new scale factor once it has moved to a monitor of another scale since the last
// call; 0 when it has not.
double scaleChanged();

}  // namespace display

}  // namespace brasken
