// What the window needs to know of the display system, per platform.
#pragma once

#include <cstdint>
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

// What the system asks of the drawing for its user: a high-contrast look, with the system's own
// colours where it names them (Windows' high-contrast themes, as 0xRRGGBB), and fewer
// animations.
struct Wishes {
  bool highContrast = false;
  bool fewerAnimations = false;
  bool systemColours = false;
  uint32_t window = 0, text = 0, button = 0, buttonText = 0, highlight = 0, highlightText = 0,
           grayText = 0;
  bool operator==(const Wishes&) const = default;
};
// Whether the system said since the last call that its settings changed (Windows'
// WM_SETTINGCHANGE and WM_SYSCOLORCHANGE, as a high-contrast theme is turned on); elsewhere the
// window's taking the keyboard back is the moment to look again.
bool wishesMoved();
// The wishes as the system says them now: Windows' high-contrast mode and client-area
// animations; elsewhere the settings portal's contrast, else GNOME's settings. Reads settings
// stores: not for every frame.
Wishes wishes();

}  // namespace display

}  // namespace brasken
