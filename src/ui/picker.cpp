// The picker's state: filtering, scrolling, dragging and its keys.
#include "ui/picker.h"

#include <algorithm>
#include <cmath>

#include "base/i18n.h"
#include "base/text.h"

namespace brasken {

namespace ui {

// Ranks a catalog's platforms by count, and keeps the picker's filtered list, scroll position and
// keyboard focus in step. Most calls go through shown, which first lets follow drop caches made
// for another catalog, then filters again only if the chip or search changed. A focus tag is a
// place in that filtered list, three to a row, while the cached titles go by catalog index.
// Scrolling and the thumb work from rows, allRows and y, so a layout must have set these first.
std::vector<std::string> platforms(const std::vector<entry>& games) {
  std::vector<std::pair<std::string, int>> counts;  // in order of first appearance
  for (const auto& e : games) {
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& c) { return c.first == e.Platform; });
    if (it == counts.end()) {
      counts.emplace_back(e.Platform, 1);
    } else {
      it->second++;
    }
  }
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> out;
  for (auto& c : counts) out.push_back(std::move(c.first));
  return out;
}

}  // namespace ui

void Picker::follow(const std::vector<entry>& games) {
  // A catalog is known by its address and length alone, so entries edited in place go unnoticed
  // until forget is called.
  if (cachedFor_ == games.data() && cachedN_ == games.size()) return;
  cachedFor_ = games.data();
  cachedN_ = games.size();
  folded_.clear();
  folded_.reserve(games.size());
  for (const auto& e : games) folded_.push_back(text::fold(e.Title));
  fitted_.assign(games.size(), std::string());
  fittedK_ = 0;
  // Keys built in shown hold a zero byte, so this value forces a new filtering even when chip and
  // search are both empty.
  shownFor_.assign(1, '\x01');  // matches no chip and search
}

const std::vector<size_t>& Picker::shown(const std::vector<entry>& games) {
  follow(games);
  // The zero byte keeps chip and search apart: "ab" with "c" must not equal "a" with "bc".
  std::string key = plat + '\0' + search;
  if (key != shownFor_) {
    shownFor_ = key;
    std::string want = text::fold(search);
    shown_.clear();
    for (size_t i = 0; i < games.size(); i++) {
      if (!plat.empty() && games[i].Platform != plat) continue;
      if (!want.empty() && folded_[i].find(want) == std::string::npos) continue;
      shown_.push_back(i);
    }
  }
  return shown_;
}

const std::string& Picker::fitted(const std::vector<entry>& games, size_t i, double k,
                                  const std::function<std::string(const std::string&)>& fit) {
  follow(games);
  if (fittedK_ != k) {
    fitted_.assign(games.size(), std::string());
    fittedK_ = k;
  }
  std::string& label = fitted_[i];
  // Empty means not fitted yet. The reference returned lasts only until the catalog or scale
  // changes.
  if (label.empty()) label = fit(games[i].Title);
  return label;
}

void Picker::scroll(int64_t to) {
  // The inner max matters when all rows fit: 3 rows in a view of 5 would give clamp an upper bound
  // of -2, below its lower one.
  top = std::clamp<int64_t>(to, 0, std::max<int64_t>(0, allRows - rows));
}

std::pair<double, double> Picker::thumb() const {
  double track = static_cast<double>(rows) * pickRowStep - 6;
  // With 12 of 100 rows in view the track is 450 and the thumb 54; the floor of 24 keeps it large
  // enough to grab in long lists.
  double h = std::max(24.0, track * static_cast<double>(rows) / static_cast<double>(allRows));
  int64_t most = allRows - rows;
  double at = most > 0 ? (track - h) * static_cast<double>(top) / static_cast<double>(most) : 0;
  return {h, y + at};
}

void Picker::drag(int cursorY) {
  double track = static_cast<double>(rows) * pickRowStep - 6;
  double h = thumb().first;
  int64_t most = allRows - rows;
  if (most <= 0 || track <= h) return;
  // The inverse of thumb: with track 450, thumb 54 and 88 rows to scroll, a thumb top 99 below y
  // gives 0.25, so row 22.
  double want = (static_cast<double>(cursorY) - dragAt - y) / (track - h);
  scroll(static_cast<int64_t>(std::lround(want * static_cast<double>(most))));
}

bool Picker::key(const window::KeyPress& k, Focus& focus, const std::vector<entry>& games) {
  int64_t n = static_cast<int64_t>(shown(games).size());
  bool onGame = focus.tag >= 0 && focus.tag < n;
  // Moves the focus to a game (when a game has it) and scrolls so that it stays in view.
  auto go = [&](int64_t to) {
    if (!onGame || n == 0) return;
    focus.tag = std::clamp<int64_t>(to, 0, n - 1);
    int64_t row = focus.tag / 3;
    if (row < top) scroll(row);
    // Scrolls just far enough: with 12 rows from top 0, game 36 is in row 12, so top becomes 1.
    if (row >= top + rows) scroll(row - rows + 1);
  };
  auto edited = [&] {
    // The filtered list is about to change, so the old row and focus tag would point at other
    // games.
    top = 0;
    focus.clear();
  };
  switch (k.key) {
    case window::keyText: {
      // Printable text only, and a search never starts with blanks.
      std::string add;
      for (size_t i = 0; i < k.text.size();) {
        text::Rune r = text::decodeRune(k.text, i);
        if (r.r >= 0x20 && r.r != 0x7F && !(r.r >= 0x80 && r.r < 0xA0)) text::appendRune(add, r.r);
        i += r.len;
      }
      if (search.empty()) add = std::string(text::trimSpace(add)).empty() ? "" : add;
      if (add.empty()) return true;
      search += add;
      edited();
      return true;
    }
    case window::keyBackspace:
      if (search.empty()) return false;
      // A whole character goes: its continuation bytes, then the byte that leads them.
      while (!search.empty() && (static_cast<unsigned char>(search.back()) & 0xC0) == 0x80)
        search.pop_back();
      if (!search.empty()) search.pop_back();
      edited();
      return true;
    case window::keyEscape:
      if (search.empty() || k.repeat) return false;
      search.clear();
      edited();
      return true;
    case window::keySpace:
      // While searching, a space is text (it arrives as typed text too).
      return !search.empty();
    case window::keyLeft:
    case window::keyRight:
    case window::keyUp:
    case window::keyDown: {
      if (!onGame) {
        // The first key on the grid takes the focus to its first game in view.
        if (n > 0 && top * 3 < n) {
          // The first game of the top row: top 4 gives place 12. The check above matters when the
          // list is shorter than at the last layout.
          focus.tag = top * 3;
          focus.item = -1;
        }
        return true;
      }
      // On a mirrored grid the next game is to the left.
      int64_t ahead = i18n::rightToLeft() ? -1 : 1;
      int64_t step = k.key == window::keyLeft    ? -ahead
                     : k.key == window::keyRight ? ahead
                     : k.key == window::keyUp    ? -3
                                                 : 3;
      // A step past either end is dropped, because go would clamp it: Down from 8 among 10 games
      // would land sideways on 9.
      if (focus.tag + step >= 0 && focus.tag + step < n) go(focus.tag + step);
      return true;
    }
    case window::keyPageUp:
    case window::keyPageDown: {
      int64_t page = k.key == window::keyPageUp ? -rows : rows;
      scroll(top + page);
      // Whole rows keep the column, except where go clamps at an end.
      go(focus.tag + 3 * page);
      return true;
    }
    case window::keyHome:
      scroll(0);
      go(0);
      return true;
    case window::keyEnd:
      // Deliberately too far; scroll holds it at the last full view.
      scroll(allRows);
      go(n - 1);
      return true;
    default: return false;
  }
}

}  // namespace brasken
