// The keys as the window reports them, the vocabulary of the keyboard's handling.
#pragma once

#include <string>

namespace brasken {

namespace window {

// The keys the launcher acts on; text typed arrives as text.
enum Key : int {
  keyText = 0,
  keyTab,
  keyEnter,
  keySpace,
  keyEscape,
  keyBackspace,
  keyUp,
  keyDown,
  keyLeft,
  keyRight,
  keyPageUp,
  keyPageDown,
  keyHome,
  keyEnd,
  // What a terminal sends as an interrupt and as the end of input.
  keyCtrlC,
  keyCtrlD,
};

struct KeyPress {
  Key key = keyText;
  bool shift = false;
  // A key held down repeats; an activation must not.
  bool repeat = false;
  std::string text;  // keyText: what was typed, UTF-8
};

}  // namespace window

}  // namespace brasken
