// The keyboard's focus: Tab and Shift+Tab move it through a frame's clickable items in the
// order the frame registered them, Enter and Space activate the focused item, Esc goes back;
// its ring shows from the first key press to the next click.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/input.h"
#include "ui/painter.h"

namespace brasken {

class Focus {
 public:
  // The focused item: an index into the frame's list, or a game of the picker by its tag, which
  // follows the game wherever the list puts it; -1 for none.
  int64_t item = -1;
  int64_t tag = -1;
  // The ring shows.
  bool ring = false;

  // Nothing is focused (a click, another screen).
  void clear() { item = tag = -1; }

  // Takes the keys pressed since the last tick against hits, the list of the frame drawn last.
  // screenKey takes the keys that the screen handles itself first (true when it took one).
  // While working (a build runs), a key without focus never activates anything. What comes
  // after an activation is returned, to wait for the frame that the activation leads to.
  std::vector<window::KeyPress> keys(std::vector<window::KeyPress>& presses,
                                     const std::vector<hit>& hits, bool working,
                                     const std::function<bool(const window::KeyPress&)>& screenKey);
  // The index in list (a frame's areas) of the focused item, -1 for none.
  int64_t at(const std::vector<hit>& list) const;
  // Draws the ring around the focused item of the frame being drawn, when it shows.
  void draw(Painter& p) const;
};

}  // namespace brasken
