// The all-games picker's own state: the chosen platform, what is typed to search, the grid's
// scrolling and its scroll bar's drag, which games are built, and the caches that keep a
// catalog of thousands of games cheap (titles folded for search and fitted to their buttons).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/manifest.h"
#include "ui/focus.h"
#include "ui/input.h"

namespace brasken {

// The grid: three columns 280 apart, rows 38 apart, each button 268 by 32.
constexpr double pickRowStep = 38;

class Picker {
 public:
  std::string plat;    // the chosen platform chip; "" for all games
  std::string search;  // what is typed
  // What an input method is composing, shown after the search until it is committed, and
  // where the last frame put the search line (the input method's candidates go there).
  std::string composing;
  rect typing{36, 0, 856, 24};
  // The first row shown, and what the last frame laid out: rows in view and in all, and the
  // grid's top.
  int64_t top = 0, rows = 0, allRows = 0;
  double y = 0;
  // The scroll bar's drag: whether the thumb is held, and where on it it was taken, in units
  // from its top.
  bool dragging = false;
  double dragAt = 0;
  // Whether each game of the catalog has a successful build, read when the picker opens.
  std::vector<bool> isBuilt;

  // The games of the catalog that the chip and the search leave, as indexes into games, worked
  // out again when either changed.
  const std::vector<size_t>& shown(const std::vector<entry>& games);
  // A title fitted to its button by fit, made once per catalog and scale.
  const std::string& fitted(const std::vector<entry>& games, size_t i, double k,
                            const std::function<std::string(const std::string&)>& fit);
  // Scrolls the grid so that its first row is top, kept within the rows there are.
  void scroll(int64_t to);
  // Follows the scroll bar's thumb to the cursor's height (in units) while it is held.
  void drag(int cursorY);
  // The scroll bar's thumb for the rows laid out last: its height and top.
  std::pair<double, double> thumb() const;
  // A key on the picker; true when it was the picker's to take.
  bool key(const window::KeyPress& k, Focus& focus, const std::vector<entry>& games);
  // Forgets the caches made for a catalog (another catalog, or the same one changed).
  void forget() { cachedFor_ = nullptr; }

 private:
  // Makes the caches again when games is another catalog than the one they were made for.
  void follow(const std::vector<entry>& games);

  std::vector<size_t> shown_;
  std::string shownFor_;
  std::vector<std::string> folded_, fitted_;
  double fittedK_ = 0;
  const entry* cachedFor_ = nullptr;
  size_t cachedN_ = 0;
};

namespace ui {

// The distinct platforms of a catalog, the most frequent first, ties in order of appearance.
std::vector<std::string> platforms(const std::vector<entry>& games);

}  // namespace ui

}  // namespace brasken
