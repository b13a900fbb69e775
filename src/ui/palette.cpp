// The palette and the accent's reading.
#include "ui/palette.h"

namespace brasken {

// Defines the fixed palette and turns accent text into a colour, both through rgb, which alone
// decides the byte order. The constants are set by calls to rgb, so static initializers in other
// source files must not rely on them.
const Colour bg = ui::rgb(0x10131a), panel = ui::rgb(0x1a1f2b), edge = ui::rgb(0x2a3142),
             ink = ui::rgb(0xe8eaf0), dim = ui::rgb(0x9aa3b5), good = ui::rgb(0x4cc38a),
             warn = ui::rgb(0xe5b450), bad = ui::rgb(0xff6b6b);
const Colour logPanel = ui::rgb(0x0a0c11);
const Colour defaultAccent = ui::rgb(0xd0342c);

namespace ui {

Colour rgb(uint32_t v) {
  return Colour{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                static_cast<uint8_t>(v), 255};
}

Result<Colour> parseAccent(const std::string& text) {
  std::string_view s = text;
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  auto bad = [&] { return fail("accent \"" + text + "\" is not a colour such as #d0342c"); };
  if (s.empty()) return bad();
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return bad();
    v = v * 16 + static_cast<uint64_t>(d);
    // Checked after each digit, so v cannot wrap however long the text is; leading zeros cost
    // nothing.
    if (v > 0xFFFFFFFFull) return bad();
  }
  return rgb(static_cast<uint32_t>(v));
}

Colour lighten(Colour c, int d) {
  auto up = [d](uint8_t v) {
    // Summed as int, since a byte would wrap: 250 moved by 20 is 270, held at 255.
    int x = v + d;
    return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  };
  return Colour{up(c.r), up(c.g), up(c.b), 255};
}

}  // namespace ui

}  // namespace brasken
