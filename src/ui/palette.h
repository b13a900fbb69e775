// Colours: the palette every screen draws with, and the accent that a manifest may set.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "platform/display.h"

namespace brasken {

struct Colour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Colour&) const = default;
};

namespace ui {

// The opaque colour of a 0xRRGGBB number; higher bits are ignored.
Colour rgb(uint32_t v);
// "#rrggbb" (or without "#") as a colour; an error when the text is not a hexadecimal number
// of at most 32 bits.
Result<Colour> parseAccent(const std::string& text);
// Each channel moved by d, held within 0 and 255; the result is opaque.
Colour lighten(Colour c, int d);

// Takes the palette that the system's wishes ask for: the dark one, a high-contrast one (white
// and yellow on black), or the system's own high-contrast colours.
void lookFor(const display::Wishes& w);
// The accent that primary buttons wear: the manifest's, or in high contrast the palette's.
Colour accentFor(Colour manifest);

}  // namespace ui

// The palette every screen draws with: the dark one, or the high-contrast one where the system
// asks for it (ui::lookFor). The UI thread's.
extern Colour bg, panel, edge, ink, dim, good, warn, bad;
// The ground of the setup's output, darker than the cards.
extern Colour logPanel;
// The header's band; text on the accent; text on a plain button (edge); a button's text while
// it cannot be pressed.
extern Colour headerBand, onAccent, onEdge, offInk;
// The line around buttons, boxes and panels that a high-contrast look draws, where fills alone
// would not tell them from the ground; transparent otherwise.
extern Colour outline;
// The launcher's own accent, which a manifest's replaces.
extern const Colour defaultAccent;

}  // namespace brasken
