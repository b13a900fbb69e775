// A frame-sized picture for tests that render screens without a window, and its pixels.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/text.h"
#include "testutil.h"
#include "ui/painter.h"

namespace brasken {

const Colour white{255, 255, 255, 255};

// A colour with its alpha, for tests that compare translucent pixels; hex() drops alpha.
inline std::string hexa(Colour c) { return text::strf("#%02x%02x%02x/%02x", c.r, c.g, c.b, c.a); }

// A frame-sized image at scale k, filled with the background.
struct Canvas {
  double k;
  Surface surface;
  CairoPtr cr;
  Image img;

  explicit Canvas(double scale) : k(scale) {
    int w = static_cast<int>(LW * k), h = static_cast<int>(LH * k);
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    cr.reset(cairo_create(surface.get()));
    img = Image{surface.get(), cr.get(), w, h};
    cairo_set_source_rgb(cr.get(), bg.r / 255.0, bg.g / 255.0, bg.b / 255.0);
    cairo_paint(cr.get());
  }

  // The device pixel (px, py).
  Colour px(int x, int y) {
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return Colour{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 24)};
  }
  // The device pixel that holds the logical point (x, y).
  Colour at(double x, double y) { return px(static_cast<int>(x * k), static_cast<int>(y * k)); }

  // The device-pixel box of every pixel in the logical box that is not `ground`; empty (minX >
  // maxX) when there is none.
  struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool empty() const { return maxX < 0; }
  };
  Box ink(double x0, double y0, double x1, double y1, Colour ground = bg) {
    Box b;
    for (int y = static_cast<int>(y0 * k); y < static_cast<int>(y1 * k); y++)
      for (int x = static_cast<int>(x0 * k); x < static_cast<int>(x1 * k); x++)
        if (px(x, y) != ground) {
          b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
          b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
        }
    return b;
  }
  // The right-most device column in the logical box whose pixel is not `ground`; -1 for none.
  int inkRight(double x0, double y0, double x1, double y1, Colour ground) {
    Box b = ink(x0, y0, x1, y1, ground);
    return b.empty() ? -1 : b.maxX;
  }
  // Pixels in the logical box that have exactly colour c.
  int count(double x0, double y0, double x1, double y1, Colour c) {
    int n = 0;
    for (int y = static_cast<int>(y0 * k); y < static_cast<int>(y1 * k); y++)
      for (int x = static_cast<int>(x0 * k); x < static_cast<int>(x1 * k); x++) n += px(x, y) == c;
    return n;
  }
};

inline bool sameRegion(Canvas& a, Canvas& b, double x0, double y0, double x1, double y1) {
  for (int y = static_cast<int>(y0 * a.k); y < static_cast<int>(y1 * a.k); y++)
    for (int x = static_cast<int>(x0 * a.k); x < static_cast<int>(x1 * a.k); x++)
      if (a.px(x, y) != b.px(x, y)) return false;
  return true;
}

// A painter with the embedded fonts at scale k, its cursor outside the frame.
inline std::unique_ptr<Painter> makePainter(double k = 1) {
  auto p = std::make_unique<Painter>();
  EXPECT_TRUE(p->fonts.load().has_value());
  p->k = k;
  return p;
}

// Draws with the painter onto the canvas, as one whole frame.
inline void paintOn(Painter& p, Canvas& c, const std::function<void()>& draw) {
  p.frame(c.img, true, draw);
}

// Draws onto c with a painter of its own that draws as the record's does (its scale, accent and
// cursor): what a screen should have drawn, for comparing regions, without touching the
// record's frame.
inline void paintAs(App& a, Canvas& c, const std::function<void(Painter&)>& draw) {
  auto p = makePainter(a.paint.k);
  p->accent = a.accent;
  p->setCursor(window::input().cursorX, window::input().cursorY);
  paintOn(*p, c, [&] { draw(*p); });
}

// A record with the embedded fonts and a small game, as start-up would leave it, without a
// window or any saved state. Files is empty, so any non-empty folder counts as the game.
inline std::unique_ptr<App> makeApp(double k = 1) {
  auto a = std::make_unique<App>();
  EXPECT_TRUE(a->paint.fonts.load().has_value());
  a->paint.k = k;
  a->m.Title = "Marrow Vale";
  a->m.Repo = "quenby/marrowvale";
  a->m.Game.Name = "Marrow Vale";
  a->m.Note = {{"default",
                "The first build takes about 20 minutes and needs 6 GB of free disk. "
                "The setup asks for git, cmake, ninja and a C++ compiler from your "
                "system's packages when they are missing."}};
  a->st.Root = "root";
  window::input().cursorX = window::input().cursorY = -1;
  return a;
}

// Puts the cursor on the logical point (x, y) of a frame at scale k.
inline void hover(double x, double y, double k) {
  window::input().cursorX = static_cast<int>(x * k);
  window::input().cursorY = static_cast<int>(y * k);
}

// The rectangles of the registered hits, in order.
inline std::vector<rect> rects(const std::vector<hit>& hs) {
  std::vector<rect> out;
  for (const auto& h : hs) out.push_back(h.r);
  return out;
}

inline std::string show(const std::vector<rect>& rs) {
  std::string s;
  for (const auto& r : rs) s += text::strf("{%d,%d,%d,%d} ", r.minX, r.minY, r.maxX, r.maxY);
  return s;
}
#define EXPECT_RECTS(hs, ...) EXPECT_EQ(show(rects(hs)), show(std::vector<rect> __VA_ARGS__))

inline void expectRects(const std::vector<hit>& hs, const std::vector<rect>& want) {
  auto got = rects(hs);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].minX, want[i].minX) << "hit " << i;
    EXPECT_EQ(got[i].minY, want[i].minY) << "hit " << i;
    EXPECT_EQ(got[i].maxX, want[i].maxX) << "hit " << i;
    EXPECT_EQ(got[i].maxY, want[i].maxY) << "hit " << i;
  }
}

// A button as the screen should have drawn it, for comparing regions.
inline bool showsButton(App& a, Canvas& c, double x, double y, double w, double h,
                        const std::string& label, bool primary, bool on) {
  Canvas want(c.k);
  auto p = makePainter(c.k);
  p->accent = a.accent;
  p->setCursor(window::input().cursorX, window::input().cursorY);
  paintOn(*p, want,
          [&] { p->button(x, y, w, h, label, primary ? Role::primary : Role::plain, on, [] {}); });
  return sameRegion(c, want, x, y, x + w, y + h);
}

// n targets, every other one with a note.
inline std::vector<choice> choices(int n) {
  std::vector<choice> out;
  for (int i = 0; i < n; i++)
    out.push_back({text::strf("c%d", i), text::strf("Target %d", i), i % 2 ? "" : "A short note"});
  return out;
}

// A catalog with one game per platform name given.
inline std::vector<entry> catalog(const std::vector<std::string>& plats) {
  std::vector<entry> out;
  for (size_t i = 0; i < plats.size(); i++)
    out.push_back({text::strf("quenby/game%zu", i), text::strf("Game %zu", i), plats[i]});
  return out;
}

}  // namespace brasken
