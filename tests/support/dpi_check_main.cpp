// A window moved to monitors of other DPIs, as Windows tells it: WM_DPICHANGED with the new DPI
// and a suggested rectangle, sent from the window's own thread as the system sends it (a
// rectangle's address means nothing in another process). The window is the launcher's own kind
// (an SDL window with the display's hints, followed by display::follow on its thread); it must take
// the suggested rectangle, which SDL alone would refuse, and display::scaleChanged must tell the
// new scale.
//   dpi-check          exits 0 when both moves (to 144 and to 192 DPI) came out right
// A test program keeps its own main.
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/win.h"

using namespace brasken;

int main(int, char**) {
  SDL_SetMainReady();
  for (const auto& [name, value] : display::hints()) SDL_SetHint(name.c_str(), value.c_str());
  display::prepare();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::printf("no window system: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* w = SDL_CreateWindow("dpi-check", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 900,
                                   580, SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!w || !SDL_GetWindowWMInfo(w, &info)) {
    std::printf("no window: %s\n", SDL_GetError());
    return 1;
  }
  display::follow(w);
  HWND hwnd = info.info.win.window;
  int failures = 0;
  for (UINT dpi : {144u, 192u}) {
    RECT r;
    GetWindowRect(hwnd, &r);
    RECT suggested = {0, 0, MulDiv(900, static_cast<int>(dpi), 96),
                      MulDiv(580, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&suggested, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)), dpi);
    OffsetRect(&suggested, r.left - suggested.left, r.top - suggested.top);
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    // The window is where and as large as the system suggested (its client area follows from
    // the frame that the window then has, which Wine leaves at 96 DPI).
    RECT now;
    GetWindowRect(hwnd, &now);
    double scale = display::scaleChanged();
    bool ok = EqualRect(&now, &suggested) && scale == dpi / 96.0;
    std::printf(
        "%s: to %u DPI, the window is (%ld,%ld)-(%ld,%ld) of the suggested (%ld,%ld)-(%ld,%ld), "
        "the scale %.2f\n",
        ok ? "ok" : "FAILED", dpi, now.left, now.top, now.right, now.bottom, suggested.left,
        suggested.top, suggested.right, suggested.bottom, scale);
    failures += ok ? 0 : 1;
  }
  SDL_DestroyWindow(w);
  SDL_Quit();
  return failures == 0 ? 0 : 1;
}
