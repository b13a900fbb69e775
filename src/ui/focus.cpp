// The keyboard: a focus that Tab moves through the clickable items in the order the frame
// registered them, Enter and Space to activate, Esc to go back, and the ring that shows the
// focus from the first key press to the next click.
#include <cairo.h>

#include <cmath>
#include <numbers>

#include "app/app.h"
#include "ui/draw.h"

namespace {

// The index of the item that carries tag in a frame's list, -1 when it has none.
int64_t tagged(const std::vector<hit>& list, int64_t tag) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].tag == tag) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace

std::vector<window::KeyPress> App::keys(std::vector<window::KeyPress>& presses) {
  // A game of the picker is followed by its place in the list, whatever else the frame drew.
  if (focusTag >= 0) {
    focus = tagged(hits, focusTag);
    if (focus < 0) focusTag = -1;  // scrolled out of view
  }
  if (focus >= static_cast<int64_t>(hits.size())) focus = -1;

  for (size_t n = 0; n < presses.size(); n++) {
    const window::KeyPress& k = presses[n];
    if (k.key != window::keyText) ring = true;
    if (scr == scPick && pickKey(k)) continue;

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
        int64_t at = focus;
        for (int64_t tries = 0; tries < count; tries++) {
          if (at < 0) {
            at = k.shift ? count - 1 : 0;
          } else {
            at = (at + (k.shift ? count - 1 : 1)) % count;
          }
          if (hits[static_cast<size_t>(at)].focusable) {
            focus = at;
            focusTag = hits[static_cast<size_t>(at)].tag;
            break;
          }
        }
        break;
      }
      case window::keyEnter:
      case window::keySpace:
        if (k.repeat) break;
        if (focus >= 0) return run(static_cast<size_t>(focus));
        // Nothing focused: Enter is the screen's main button. The progress screen has none,
        // and a running build is never cancelled by a stray key.
        if (k.key == window::keyEnter && scr != scWork) {
          for (size_t i = 0; i < hits.size(); i++)
            if (hits[i].primary) return run(i);
        }
        break;
      case window::keyEscape:
        if (k.repeat || scr == scWork) break;
        for (size_t i = 0; i < hits.size(); i++)
          if (hits[i].label == "Back" || hits[i].label == "Close") return run(i);
        break;
      default: break;
    }
  }
  return {};
}

void App::drawRing(Image& dst) {
  if (!ring) return;
  int64_t at = focusTag >= 0 ? tagged(nextHits, focusTag) : focus;
  if (at < 0 || at >= static_cast<int64_t>(nextHits.size())) return;
  const ::rect& r = nextHits[static_cast<size_t>(at)].r;
  // A 2-unit line just outside the item, its corners following the buttons' 8-unit ones.
  double x = (r.minX - 1) * k, y = (r.minY - 1) * k, w = (r.maxX - r.minX + 2) * k,
         h = (r.maxY - r.minY + 2) * k, rad = 9 * k;
  if (noteOp(dst, OpHash('F').num(x).num(y).num(w).num(h).num(k).colour(accent).h, x - k, y - k,
             x + w + k, y + h + k))
    return;
  cairo_t* cr = dst.cr;
  cairo_new_path(cr);
  cairo_arc(cr, x + w - rad, y + rad, rad, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + rad, y + h - rad, rad, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + rad, y + rad, rad, std::numbers::pi, 3 * std::numbers::pi / 2);
  cairo_close_path(cr);
  cairo_set_line_width(cr, 2 * k);
  cairo_set_source_rgba(cr, accent.r / 255.0, accent.g / 255.0, accent.b / 255.0, 1);
  cairo_stroke(cr);
}
