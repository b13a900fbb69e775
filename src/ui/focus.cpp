// The keyboard's focus and its ring.
#include "ui/focus.h"

namespace brasken {

namespace {

// The index of the item that carries tag in a frame's list, -1 when it has none.
int64_t tagged(const std::vector<hit>& list, int64_t tag) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].tag == tag) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace

std::vector<window::KeyPress> Focus::keys(
    std::vector<window::KeyPress>& presses, const std::vector<hit>& hits, bool working,
    const std::function<bool(const window::KeyPress&)>& screenKey) {
  // A game of the picker is followed by its place in the list, whatever else the frame drew.
  if (tag >= 0) {
    item = tagged(hits, tag);
    if (item < 0) tag = -1;  // scrolled out of view
  }
  if (item >= static_cast<int64_t>(hits.size())) item = -1;

  for (size_t n = 0; n < presses.size(); n++) {
    const window::KeyPress& k = presses[n];
    if (k.key != window::keyText) ring = true;
    if (screenKey && screenKey(k)) continue;

    auto run = [&](size_t i) {
      // The action may replace the list; keep it alive while it runs. What was pressed after
      // it waits for the frame that the action leads to.
      action fn = hits[i].fn;
      fn();
      return std::vector<window::KeyPress>(presses.begin() + static_cast<ptrdiff_t>(n) + 1,
                                           presses.end());
    };
    switch (k.key) {
      case window::keyTab: {
        int64_t count = static_cast<int64_t>(hits.size());
        int64_t at = item;
        for (int64_t tries = 0; tries < count; tries++) {
          if (at < 0) {
            at = k.shift ? count - 1 : 0;
          } else {
            at = (at + (k.shift ? count - 1 : 1)) % count;
          }
          if (hits[static_cast<size_t>(at)].focusable) {
            item = at;
            tag = hits[static_cast<size_t>(at)].tag;
            break;
          }
        }
        break;
      }
      case window::keyEnter:
      case window::keySpace:
        if (k.repeat) break;
        if (item >= 0) return run(static_cast<size_t>(item));
        // Nothing focused: Enter is the screen's main button. The progress screen has none,
        // and a running build is never cancelled by a stray key.
        if (k.key == window::keyEnter && !working) {
          for (size_t i = 0; i < hits.size(); i++)
            if (hits[i].role == Role::primary) return run(i);
        }
        break;
      case window::keyEscape:
        if (k.repeat || working) break;
        for (size_t i = 0; i < hits.size(); i++)
          if (hits[i].role == Role::back) return run(i);
        break;
      default: break;
    }
  }
  return {};
}

int64_t Focus::at(const std::vector<hit>& list) const {
  int64_t i = tag >= 0 ? tagged(list, tag) : item;
  return i >= 0 && i < static_cast<int64_t>(list.size()) ? i : -1;
}

void Focus::draw(Painter& p) const {
  if (!ring) return;
  int64_t i = at(p.hits());
  if (i >= 0) p.ring(p.hits()[static_cast<size_t>(i)].r);
}

}  // namespace brasken
