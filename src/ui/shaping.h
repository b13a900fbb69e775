// Shaping a line into glyphs and measuring it (shaping.cpp): what the faces of fonts.h draw.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/fonts.h"

namespace brasken {

namespace ui {

// The glyphs of s with the face's positions, in the order they are drawn from left to right.
// Each line follows Unicode's bidirectional algorithm (the first strong character sets its
// direction); each run of one direction, script and font is shaped on its own; a grapheme
// cluster that the face's font lacks takes a font of the system. In the mono face such a
// cluster takes whole columns, two for a wide character. The result stays valid until the
// next shaping with the same face. Invalid UTF-8 comes out as U+FFFD, one per bad byte, which
// is what fit counts too.
const std::vector<GlyphAt>& shape(Face& f, std::string_view s);
// The sum of the glyphs' advances, in 1/64 device pixel.
int64_t advance(const std::vector<GlyphAt>& g);
// The advance of one line, and of the widest line of s, in 1/64 device pixel.
int64_t lineAdvance(Face& f, std::string_view s);
int64_t widest(Face& f, std::string_view s);

}  // namespace ui

}  // namespace brasken
