// Shaping a line into glyphs and measuring it (shaping.cpp): what the faces of fonts.h draw.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/fonts.h"

namespace brasken {

namespace ui {

// A shaped line's glyphs. The face's cache shares them, and they stay as they are for as long
// as the value is kept, whatever is shaped meanwhile.
class Glyphs {
 public:
  Glyphs();
  explicit Glyphs(std::shared_ptr<const std::vector<GlyphAt>> g) : g_(std::move(g)) {}
  const std::vector<GlyphAt>& all() const { return *g_; }
  size_t size() const { return g_->size(); }
  bool empty() const { return g_->empty(); }
  const GlyphAt& operator[](size_t i) const { return (*g_)[i]; }
  const GlyphAt& front() const { return g_->front(); }
  const GlyphAt& back() const { return g_->back(); }
  std::vector<GlyphAt>::const_iterator begin() const { return g_->begin(); }
  std::vector<GlyphAt>::const_iterator end() const { return g_->end(); }

 private:
  std::shared_ptr<const std::vector<GlyphAt>> g_;
};

// The glyphs of s with the face's positions, in the order they are drawn from left to right.
// Each line follows Unicode's bidirectional algorithm (the first strong character sets its
// direction); each run of one direction, script and font is shaped on its own; a grapheme
// cluster that the face's font lacks takes a font of the system. In the mono face such a
// cluster takes whole columns, two for a wide character. Invalid UTF-8 comes out as U+FFFD,
// one per bad byte, which is what fit counts too.
Glyphs shape(Face& f, std::string_view s);
// The sum of the glyphs' advances, in 1/64 device pixel.
int64_t advance(const std::vector<GlyphAt>& g);
inline int64_t advance(const Glyphs& g) { return advance(g.all()); }
// The advance of one line, and of the widest line of s, in 1/64 device pixel.
int64_t lineAdvance(Face& f, std::string_view s);
int64_t widest(Face& f, std::string_view s);

}  // namespace ui

}  // namespace brasken
