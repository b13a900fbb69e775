// The window and frame loop, served by SDL2: a fixed tick rate, input latched between ticks,
// and frames drawn by the record into a Cairo image whose changed rows go to the window.
#include "app/window.h"

#include <SDL.h>
#include <cairo.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "app/trace.h"
#include "base/handles.h"
#include "base/text.h"
#include "platform/display.h"
#include "platform/os.h"

namespace brasken {

// The icon's 64-pixel PNG, made from data/icon.svg at build time.
extern const std::string_view windowIconPNG;

namespace window {

namespace {

Input in;
std::string titleText;
int unitsW = 900, unitsH = 580;
int tps = 30;
SDL_Window* win = nullptr;
SDL_Cursor* arrowCursor = nullptr;
SDL_Cursor* handCursor = nullptr;
bool handShown = false;
bool wanted = true;         // the record asked for a frame at the next tick
bool inputSeen = true;      // input or a window change since the last frame
bool windowChanged = true;  // shown, exposed, resized or moved: the whole frame goes up again

Key keyOf(SDL_Keycode k, Uint16 mod) {
  if (mod & KMOD_CTRL) {
    if (k == SDLK_c) return keyCtrlC;
    if (k == SDLK_d) return keyCtrlD;
  }
  switch (k) {
    case SDLK_TAB: return keyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return keyEnter;
    case SDLK_SPACE: return keySpace;
    case SDLK_ESCAPE: return keyEscape;
    case SDLK_BACKSPACE: return keyBackspace;
    case SDLK_UP: return keyUp;
    case SDLK_DOWN: return keyDown;
    case SDLK_LEFT: return keyLeft;
    case SDLK_RIGHT: return keyRight;
    case SDLK_PAGEUP: return keyPageUp;
    case SDLK_PAGEDOWN: return keyPageDown;
    case SDLK_HOME: return keyHome;
    case SDLK_END: return keyEnd;
    default: return keyText;  // not one of ours
  }
}

Error sdlError(const char* what) { return errorOf(text::strf("%s: %s", what, SDL_GetError())); }

// What task switchers and title bars show for the window; without it, the system's default.
// An icon that cannot be made leaves that default: nothing else depends on it.
void setIcon(SDL_Window* w) {
  std::string_view rest = windowIconPNG;
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<std::string_view*>(closure);
    if (r->size() < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->data(), length);
    r->remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
  };
  SurfacePtr png(cairo_image_surface_create_from_png_stream(read, &rest));
  if (cairo_surface_status(png.get()) != CAIRO_STATUS_SUCCESS) return;
  cairo_format_t format = cairo_image_surface_get_format(png.get());
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return;
  int iw = cairo_image_surface_get_width(png.get()), ih = cairo_image_surface_get_height(png.get());
  int stride = cairo_image_surface_get_stride(png.get());
  const unsigned char* src = cairo_image_surface_get_data(png.get());
  // Cairo keeps colours multiplied by alpha; SDL's ARGB8888 takes them straight.
  std::vector<uint32_t> px(static_cast<size_t>(iw) * static_cast<size_t>(ih));
  for (int y = 0; y < ih; y++) {
    for (int x = 0; x < iw; x++) {
      uint32_t p;
      std::memcpy(&p, src + y * stride + x * 4, 4);
      uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : p >> 24;
      auto straight = [&](int shift) { return a ? ((p >> shift & 0xff) * 255 + a / 2) / a : 0; };
      px[static_cast<size_t>(y * iw + x)] =
          a << 24 | straight(16) << 16 | straight(8) << 8 | straight(0);
    }
  }
  SdlSurfacePtr s(
      SDL_CreateRGBSurfaceWithFormatFrom(px.data(), iw, ih, 32, iw * 4, SDL_PIXELFORMAT_ARGB8888));
  if (s) SDL_SetWindowIcon(w, s.get());  // SDL keeps its own copy
}

// The frame being drawn, sized to the drawing target, and an SDL view of the same pixels for
// the blits that convert or stretch.
struct Frame {
  SurfacePtr surface;
  CairoPtr cr;
  SdlSurfacePtr view;
  int w = 0, h = 0, stride = 0;

  Status resize(int nw, int nh) {
    if (nw == w && nh == h && surface) return {};
    if (nw < 1) nw = 1;
    if (nh < 1) nh = 1;
    view.reset();
    cr.reset();
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nw, nh));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      return fail(text::strf("frame image: %s",
                             cairo_status_to_string(cairo_surface_status(surface.get()))));
    cr.reset(cairo_create(surface.get()));
    stride = cairo_image_surface_get_stride(surface.get());
    // Cairo's ARGB32 is SDL's ARGB8888.
    view.reset(SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(surface.get()), nw,
                                                  nh, 32, stride, SDL_PIXELFORMAT_ARGB8888));
    if (!view) return fail(sdlError("SDL_CreateRGBSurfaceWithFormatFrom"));
    SDL_SetSurfaceBlendMode(view.get(), SDL_BLENDMODE_NONE);
    w = nw;
    h = nh;
    return {};
  }
};

// Puts the frame's rows of the bands on the window's surface and shows them. The window's own
// 32-bit layouts take the bytes as they are (Cairo's alpha byte is the unused one there); any
// other goes through SDL's conversion, and a frame of another size is stretched whole.
bool present(SDL_Window* w, SDL_Surface* ws, Frame& f, const std::vector<SDL_Rect>& bands) {
  const auto* src = static_cast<const unsigned char*>(f.view->pixels);
  if (ws->w != f.w || ws->h != f.h)
    return SDL_BlitScaled(f.view.get(), nullptr, ws, nullptr) == 0 &&
           SDL_UpdateWindowSurface(w) == 0;
  bool copied = true;
  if (ws->format->format == SDL_PIXELFORMAT_ARGB8888 ||
      ws->format->format == SDL_PIXELFORMAT_RGB888) {
    auto* dst = static_cast<unsigned char*>(ws->pixels);
    for (const SDL_Rect& b : bands) {
      for (int y = b.y; y < b.y + b.h; y++)
        std::memcpy(dst + static_cast<size_t>(y) * static_cast<size_t>(ws->pitch),
                    src + static_cast<size_t>(y) * static_cast<size_t>(f.stride),
                    static_cast<size_t>(f.w) * 4);
    }
  } else {
    for (const SDL_Rect& b : bands) {
      SDL_Rect from = b, to = b;
      if (SDL_BlitSurface(f.view.get(), &from, ws, &to) != 0) copied = false;
    }
  }
  return copied &&
         SDL_UpdateWindowSurfaceRects(w, bands.data(), static_cast<int>(bands.size())) == 0;
}

// SDL before the window: the hints, the display's own preparation, the video subsystem.
Status startVideo() {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // The frame is drawn by the CPU and goes to the window's own surface (shared memory on X11,
  // a DIB section on Windows), where only the rows that changed are sent; behind that surface
  // SDL would otherwise load an OpenGL stack on X11.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // The text being composed comes to the launcher, which shows it where the search is typed.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  for (const auto& [name, value] : display::hints()) SDL_SetHint(name.c_str(), value.c_str());
  display::prepare();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(sdlError("SDL_Init"));
  app::startMark("video");
  return {};
}

// The window, hidden, make device pixels per logical unit big, with a surface to draw on.
Result<SdlWindowPtr> makeWindow(double make) {
  SdlWindowPtr window(SDL_CreateWindow(titleText.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, static_cast<int>(unitsW * make),
                                       static_cast<int>(unitsH * make),
                                       SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN));
  if (!window) return fail(sdlError("SDL_CreateWindow"));
  if (!SDL_GetWindowSurface(window.get())) return fail(sdlError("SDL_GetWindowSurface"));
  return window;
}

// Device pixels of the drawing target per window unit; the input's scale follows the monitor's
// factor where the display tells one (pixelScale > 0), else the target's.
double measure(double pixelScale) {
  int ww = 1, wh = 1, pw = 1;
  SDL_GetWindowSize(win, &ww, &wh);
  if (SDL_Surface* ws = SDL_GetWindowSurface(win)) pw = ws->w;
  double perUnit = ww > 0 ? static_cast<double>(pw) / ww : 1;
  in.scale = pixelScale > 0 ? pixelScale : perUnit;
  return perUnit;
}

// What one event changes: the input latched for the next tick, and whether a frame is due.
void translate(const SDL_Event& e, double& perUnit, double pixelScale) {
  if (e.type == SDL_QUIT || e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN ||
      e.type == SDL_MOUSEBUTTONUP || e.type == SDL_WINDOWEVENT || e.type == SDL_KEYDOWN ||
      e.type == SDL_TEXTINPUT || e.type == SDL_MOUSEWHEEL || e.type == SDL_TEXTEDITING ||
      e.type == SDL_TEXTEDITING_EXT)
    inputSeen = true;
  if (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_ENTER &&
      e.window.event != SDL_WINDOWEVENT_LEAVE && e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED &&
      e.window.event != SDL_WINDOWEVENT_FOCUS_LOST && e.window.event != SDL_WINDOWEVENT_TAKE_FOCUS)
    windowChanged = true;
  switch (e.type) {
    case SDL_QUIT: in.closeRequested = true; break;
    case SDL_MOUSEMOTION:
      in.cursorX = static_cast<int>(e.motion.x * perUnit);
      in.cursorY = static_cast<int>(e.motion.y * perUnit);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // Latched until the next tick, so that a press and release between two ticks counts.
      if (e.button.button == SDL_BUTTON_LEFT) {
        in.justPressed = true;
        in.pressX = static_cast<int>(e.button.x * perUnit);
        in.pressY = static_cast<int>(e.button.y * perUnit);
        in.cursorX = in.pressX;
        in.cursorY = in.pressY;
        in.leftHeld = true;
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) in.leftHeld = false;
      break;
    case SDL_MOUSEWHEEL: {
      int dy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      in.wheel += dy;
      break;
    }
    case SDL_KEYDOWN:
      if (Key k = keyOf(e.key.keysym.sym, e.key.keysym.mod); k != keyText)
        in.keys.push_back(KeyPress{k, (e.key.keysym.mod & KMOD_SHIFT) != 0, e.key.repeat != 0, {}});
      break;
    case SDL_TEXTINPUT:
      in.composing.clear();
      in.keys.push_back(KeyPress{keyText, false, false, e.text.text});
      break;
    case SDL_TEXTEDITING: in.composing = e.edit.text; break;
    case SDL_TEXTEDITING_EXT:
      // A composition longer than SDL's fixed buffer comes whole, in memory the event owns.
      in.composing = e.editExt.text ? e.editExt.text : "";
      SDL_free(e.editExt.text);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
        in.cursorX = in.cursorY = -1;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        in.refocused = true;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        in.leftHeld = false;  // a release elsewhere may never reach us
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
        perUnit = measure(pixelScale);
      }
      break;
    default: break;
  }
}

// The fixed tick rate: waits for events until the next tick is due.
class Ticker {
 public:
  explicit Ticker(int perSecond)
      : period_(std::chrono::nanoseconds(1'000'000'000LL / perSecond)), next_(clock::now()) {}
  // Hands each event that comes before the next tick to on; true once the tick is due, which
  // it then counts. While serve says so, it waits at most a few milliseconds before it asks
  // serve again.
  template <class On, class Serve>
  bool wait(On on, Serve serve) {
    auto now = clock::now();
    SDL_Event e;
    if (now < next_) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next_ - now).count();
      if (serving_) ms = std::min<decltype(ms)>(ms, 3);
      if (SDL_WaitEventTimeout(&e, ms > 0 ? static_cast<int>(ms) : 1)) on(e);
    }
    while (SDL_PollEvent(&e)) on(e);
    serving_ = serve();
    now = clock::now();
    if (now < next_) return false;
    // After a long stall (a message box, a suspend) the backlog is dropped, not replayed.
    if (now - next_ > period_ * 4) next_ = now;
    next_ += period_;
    return true;
  }

 private:
  using clock = std::chrono::steady_clock;
  std::chrono::nanoseconds period_;
  clock::time_point next_;
  bool serving_ = false;
};

// What the window shows: the frame the loop draws, and whether the window holds all of it.
struct Screen {
  Frame frame;
  bool shownWhole = false;  // the window shows a whole frame, kept up to date since
  bool presented = false;   // a first frame went up

  // Draws a frame of the loop and sends up the rows that it redrew, or all of it after a
  // window event. An error when the frame's image cannot be made.
  Status show(FrameLoop& loop, bool windowEvent) {
    bool mustShow = windowEvent || !frame.surface;
    Size size = loop.Layout(unitsW, unitsH);
    if (size.w != frame.w || size.h != frame.h) mustShow = true;
    cairo_surface_t* before = frame.surface.get();
    if (auto st = frame.resize(size.w, size.h); !st) return st;
    Image img{frame.surface.get(), frame.cr.get(), frame.w, frame.h};
    img.kept = frame.surface.get() == before && before != nullptr;
    loop.Draw(img);
    cairo_surface_flush(frame.surface.get());
    // Only the rows that the record redrew go up; none at all when it redrew nothing. A window
    // event (an expose, a move to another display) or a frame drawn whole sends the whole
    // frame.
    std::vector<SDL_Rect> bands;
    if (mustShow || !shownWhole || !img.partial) {
      bands.assign(1, SDL_Rect{0, 0, frame.w, frame.h});
    } else {
      for (auto [from, to] : img.rows) {
        from = std::max(from, 0), to = std::min(to, frame.h);
        if (from < to) bands.push_back(SDL_Rect{0, from, frame.w, to - from});
      }
      if (bands.empty()) return {};
    }
    SDL_Surface* ws = SDL_GetWindowSurface(win);
    // A frame that did not go up is sent whole the next time.
    shownWhole = ws && present(win, ws, frame, bands);
    if (!presented) {
      presented = true;
      app::startMark("first frame");
      loop.Opened(win);
    }
    return {};
  }
};

}  // namespace

Input& input() { return in; }

void setTitle(const std::string& t) {
  titleText = t;
  if (win) SDL_SetWindowTitle(win, titleText.c_str());
}

const std::string& title() { return titleText; }

void setSize(int w, int h) {
  unitsW = w;
  unitsH = h;
}

void requestFrame() { wanted = true; }

void setTextInputRect(int x, int y, int w, int h) {
  static SDL_Rect last{-1, -1, -1, -1};
  if (!win) return;
  // Window coordinates: device pixels of the target over its device pixels per window unit.
  int ww = 1, pw = 1, wh = 1;
  SDL_GetWindowSize(win, &ww, &wh);
  if (SDL_Surface* ws = SDL_GetWindowSurface(win)) pw = ws->w;
  double per = ww > 0 && pw > 0 ? static_cast<double>(pw) / ww : 1;
  SDL_Rect r{static_cast<int>(x / per), static_cast<int>(y / per), static_cast<int>(w / per),
             static_cast<int>(h / per)};
  if (r.x == last.x && r.y == last.y && r.w == last.w && r.h == last.h) return;
  last = r;
  SDL_SetTextInputRect(&r);
}

void setTicksPerSecond(int t) { tps = t > 0 ? t : 30; }

void setCursorHand(bool hand) {
  if (!win || hand == handShown) return;
  handShown = hand;
  SDL_SetCursor(hand ? handCursor : arrowCursor);
}

Status run(FrameLoop& loop) {
  if (auto st = startVideo(); !st) return st;
  double pixelScale = display::pixelScale(SDL_GetCurrentVideoDriver());
  auto window = makeWindow(pixelScale > 0 ? pixelScale : 1);
  if (!window) {
    SDL_Quit();
    return fail(window.error());
  }
  win = window->get();
  display::follow(win);
  setIcon(win);
  SdlCursorPtr arrow(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
  SdlCursorPtr hand(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND));
  arrowCursor = arrow.get();
  handCursor = hand.get();
  SDL_ShowWindow(win);
  app::startMark("window");
  SDL_StartTextInput();

  in = Input{};
  wanted = inputSeen = windowChanged = true;
  double perUnit = measure(pixelScale);
  Screen screen;
  Status result;
  const int idleTicks = tps / 2 > 0 ? tps / 2 : 1;
  int sinceDraw = 0;
  Ticker ticker(tps);
  for (;;) {
    bool due = ticker.wait([&](const SDL_Event& e) { translate(e, perUnit, pixelScale); },
                           [&] { return loop.Serve(); });
    // Moved to a monitor of another scale: drawn at that scale from the next frame, whole.
    if (double moved = display::scaleChanged(); moved > 0) {
      pixelScale = moved;
      perUnit = measure(pixelScale);
      windowChanged = wanted = true;
    }
    if (!due) continue;
    if (os::closeRequested()) in.closeRequested = true;
    if (loop.Update()) break;

    // A frame is drawn when something may have changed it: input, a change the record asked
    // to show, or, on a screen that stands still, the slow refresh that keeps what it reads
    // from the disk current. The record redraws what may have changed; the rest of the frame
    // keeps the pixels of its last one.
    sinceDraw++;
    if (!inputSeen && !wanted && sinceDraw < idleTicks) continue;
    bool windowEvent = windowChanged;
    inputSeen = wanted = windowChanged = false;
    sinceDraw = 0;
    Status shown = screen.show(loop, windowEvent);
    if (!shown) {
      result = shown;
      break;
    }
  }

  win = nullptr;
  handShown = false;
  screen = Screen{};
  arrow.reset();
  hand.reset();
  window->reset();
  SDL_Quit();
  return result;
}

}  // namespace window

}  // namespace brasken
