// A frame's drawing target in device pixels, as the window hands it to the record's Draw.
#pragma once

#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace brasken {

struct Image {
  Image() = default;
  Image(cairo_surface_t* s, cairo_t* c, int width, int height)
      : surface(s), cr(c), w(width), h(height) {}
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int w = 0, h = 0;
  // Set by the window: the target still holds the pixels of the game's last Draw.
  bool kept = false;
  // Set by the painter when it redrew only some rows of a kept target: the rows [first,
  // second) that may differ from its last frame, none when nothing does.
  bool partial = false;
  std::vector<std::pair<int, int>> rows;
};

}  // namespace brasken
