// The display on Windows: per-monitor DPI awareness (version 2), and the window made and drawn
// in device pixels at the display's scale. SDL 2.26's own DPI scaling sizes the window in
// device pixels but gives the window a surface in window units, which it then stretches:
// blurred text at 150% and 200%.
#include "platform/win.h"

#include "platform/display.h"

#include <atomic>
#include <string_view>

namespace brasken {

namespace display {

namespace {

WNDPROC sdlProc = nullptr;
std::atomic<unsigned> movedToDpi{0};
std::atomic<bool> settingsMoved{false};
bool rescaling = false;  // the window thread's own

// Before SDL's own handling: SDL 2.26 without its DPI scaling keeps the window's size in device
// pixels when the DPI changes. Here the system scales it instead (no answer to
// WM_GETDPISCALEDSIZE), the window takes the rectangle the system suggests, and the frame loop
// hears the new scale.
LRESULT CALLBACK scaledProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_GETDPISCALEDSIZE) return FALSE;
  if (msg == WM_SETTINGCHANGE || msg == WM_SYSCOLORCHANGE) settingsMoved = true;
  // SDL holds a window that the user cannot resize to its size; this resize is the system's.
  if (msg == WM_GETMINMAXINFO && rescaling) return 0;
  if (msg == WM_DPICHANGED) {
    const RECT* r = reinterpret_cast<const RECT*>(lParam);
    movedToDpi = HIWORD(wParam);
    rescaling = true;
    SetWindowPos(hwnd, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    rescaling = false;
    return 0;
  }
  return CallWindowProcW(sdlProc, hwnd, msg, wParam, lParam);
}

}  // namespace

// The window is found among the calling thread's own, by SDL's window class, so that this unit
// needs none of SDL's headers.
void follow(SDL_Window*) {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM) -> BOOL {
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (std::wstring_view(cls) != L"SDL_app" || sdlProc) return TRUE;
        sdlProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&scaledProc)));
        return FALSE;
      },
      0);
}

double scaleChanged() {
  unsigned dpi = movedToDpi.exchange(0);
  return dpi > 0 ? dpi / 96.0 : 0;
}

std::vector<std::pair<std::string, std::string>> hints() {
  // The input method's own candidate list: SDL hides it unless asked, and the launcher draws
  // only the text being composed (at the search line, where SDL_SetTextInputRect puts the list).
  return {{"SDL_WINDOWS_DPI_AWARENESS", "permonitorv2"},
          {"SDL_WINDOWS_DPI_SCALING", "0"},
          {"SDL_IME_SHOW_UI", "1"}};
}

void prepare() {
  // The application manifest declares the same; this covers a build without it.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

double pixelScale(const char*) {
  UINT dpi = GetDpiForSystem();
  return dpi > 0 ? dpi / 96.0 : 0;
}

bool wishesMoved() { return settingsMoved.exchange(false); }

Wishes wishes() {
  Wishes w;
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  if (SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0))
    w.highContrast = (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
  BOOL animated = TRUE;
  if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animated, 0))
    w.fewerAnimations = !animated;
  if (w.highContrast) {
    // The theme's own colours, as Windows' controls draw with them.
    auto colour = [](int index) {
      COLORREF c = GetSysColor(index);
      return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 |
             GetBValue(c);
    };
    w.systemColours = true;
    w.window = colour(COLOR_WINDOW);
    w.text = colour(COLOR_WINDOWTEXT);
    w.button = colour(COLOR_BTNFACE);
    w.buttonText = colour(COLOR_BTNTEXT);
    w.highlight = colour(COLOR_HIGHLIGHT);
    w.highlightText = colour(COLOR_HIGHLIGHTTEXT);
    w.grayText = colour(COLOR_GRAYTEXT);
  }
  return w;
}

}  // namespace display

}  // namespace brasken
