// Measuring, wrapping and fitting text in logical units: a face at its pixel size and the scale
// k that turns logical units into device pixels, nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/shaping.h"

namespace brasken {

namespace ui {

// The widest line of s, in logical units.
double textWidth(Face& f, double k, std::string_view s);
// Breaks each line of s into lines no wider than w where Unicode's line-breaking rules allow
// (at blanks, between Chinese or Japanese characters, where Thai words end), never inside a
// grapheme cluster; a word wider than w stays whole on its own line. Runs of blanks between
// words become one. A line of a right-to-left paragraph that starts with a left-to-right word
// starts with U+200F, so that drawn alone it keeps the paragraph's direction.
std::vector<std::string> wrapText(Face& f, double k, std::string_view s, double w);
// Whether the first strong character of s is right to left: the direction that the
// bidirectional algorithm gives s as a line, or as an isolate inside another line.
bool startsRightToLeft(std::string_view s);
// s when it fits in w; else its beginning and its end around " … ", the same number of
// grapheme clusters from each (never a letter without its marks, half an emoji sequence or
// half a flag), as many as fit. A text of under ten clusters stays whole.
std::string fitText(Face& f, double k, const std::string& s, double w);

}  // namespace ui

}  // namespace brasken
