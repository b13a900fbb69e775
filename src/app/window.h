// The window and its frame loop, as the application record sees them: a frame loop with Update,
// Draw and Layout, driven at a fixed tick rate. window.cpp serves it with SDL2 and Cairo.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "ui/image.h"
#include "ui/input.h"

struct SDL_Window;

namespace brasken {

struct Size {
  int w = 0, h = 0;
};

class FrameLoop {
 public:
  virtual ~FrameLoop() = default;
  // Once per tick; true ends the frame loop normally.
  virtual bool Update() = 0;
  // Once per displayed frame.
  virtual void Draw(Image& dst) = 0;
  // The drawing target's size in device pixels for the window's outside size in logical units.
  virtual Size Layout(int outsideW, int outsideH) = 0;
  // Once, when the window shows its first frame.
  virtual void Opened(SDL_Window* window) {}
  // Between ticks: answers what the system asks of the window meanwhile (a screen reader's
  // questions); true while it wants to be called again within a few milliseconds.
  virtual bool Serve() { return false; }
};

namespace window {

// What the frame loop knows of the user's input, refreshed before every tick. Tests set it
// directly to drive Update without a window.
struct Input {
  bool closeRequested = false;
  // The left button went down since the last tick (a press and release between two ticks
  // still counts), and where, in device pixels of the drawing target.
  bool justPressed = false;
  int pressX = 0, pressY = 0;
  // The cursor now, in device pixels of the drawing target.
  int cursorX = -1, cursorY = -1;
  // The monitor's device scale factor.
  double scale = 1;
  // The left button is down now (a drag goes on while it is).
  bool leftHeld = false;
  // Wheel notches since the last tick, away from the user positive.
  int wheel = 0;
  // Keys pressed and text typed since the last tick, in order.
  std::vector<KeyPress> keys;
  // The window took the keyboard again since the last tick (the user may have changed the
  // system's settings meanwhile).
  bool refocused = false;
  // The text an input method is composing now (Chinese, Japanese, Korean), UTF-8; "" when none.
  // It becomes typed text (a keyText press) once the user commits it.
  std::string composing;
};
Input& input();

void setTitle(const std::string& title);
const std::string& title();
void setSize(int w, int h);
void setTicksPerSecond(int tps);
void setCursorHand(bool hand);
// Where text is being typed, in device pixels of the drawing target: an input method places
// its candidate window there.
void setTextInputRect(int x, int y, int w, int h);
// Asks for a frame at the next tick: the record changed what it shows. Without input or such a
// request, a screen that stands still is drawn twice a second.
void requestFrame();

// Opens the window and runs the loop until Update ends it; an error when the window cannot be
// made or the loop fails.
Status run(FrameLoop& loop);

}  // namespace window

}  // namespace brasken
