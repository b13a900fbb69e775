// The palette and the accent's reading.
#include "ui/palette.h"

namespace brasken {

// Holds the current palette in globals that lookFor overwrites as one set, so whatever reads them
// afterwards gets the new look. The accent takes a separate path: lookFor leaves a high-contrast
// one in lookAccent, and accentFor prefers it to the manifest's. The remaining functions turn
// numbers and text into colours and depend on no palette state.
Colour bg = ui::rgb(0x10131a), panel = ui::rgb(0x1a1f2b), edge = ui::rgb(0x2a3142),
       ink = ui::rgb(0xe8eaf0), dim = ui::rgb(0x9aa3b5), good = ui::rgb(0x4cc38a),
       warn = ui::rgb(0xe5b450), bad = ui::rgb(0xff6b6b);
Colour logPanel = ui::rgb(0x0a0c11);
Colour headerBand = ui::rgb(0x0b0e14), onAccent = ui::rgb(0xffffff), onEdge = ink, offInk = dim;
Colour outline{0, 0, 0, 0};
const Colour defaultAccent = ui::rgb(0xd0342c);

namespace ui {

namespace {

// The palette's own accent while it is a high-contrast one; none (a = 0) for the manifest's.
Colour lookAccent{0, 0, 0, 0};

}  // namespace

void lookFor(const display::Wishes& w) {
  // The initialisers below are positional and every member is a Colour, so a swapped pair would
  // still compile.
  struct Palette {
    Colour bg, panel, edge, ink, dim, good, warn, bad, logPanel, headerBand, onAccent, onEdge,
        offInk;
  };
  Palette p;
  Colour accent{0, 0, 0, 0};
  if (!w.highContrast) {
    // Repeats the globals' initial values, which brings the dark look back after a high-contrast
    // one; change both together.
    p = {rgb(0x10131a), rgb(0x1a1f2b), rgb(0x2a3142), rgb(0xe8eaf0), rgb(0x9aa3b5),
         rgb(0x4cc38a), rgb(0xe5b450), rgb(0xff6b6b), rgb(0x0a0c11), rgb(0x0b0e14),
         rgb(0xffffff), rgb(0xe8eaf0), rgb(0x9aa3b5)};
  } else if (w.systemColours) {
    // Every text in the theme's text colour: the dim and coloured ones of the dark palette
    // would fall below the contrast the user asked for.
    Colour win = rgb(w.window), text = rgb(w.text);
    p = {win,
         win,
         rgb(w.button),
         text,
         text,
         text,
         text,
         text,
         win,
         win,
         rgb(w.highlightText),
         rgb(w.buttonText),
         rgb(w.grayText)};
    accent = rgb(w.highlight);
  } else {
    // The edge fill is white and the accent yellow, so text on either is black.
    p = {rgb(0x000000), rgb(0x1c1c1c), rgb(0xffffff), rgb(0xffffff), rgb(0xffffff),
         rgb(0x00ff66), rgb(0xffff00), rgb(0xff8080), rgb(0x000000), rgb(0x000000),
         rgb(0x000000), rgb(0x000000), rgb(0xa0a0a0)};
    accent = rgb(0xffff00);
  }
  brasken::bg = p.bg, brasken::panel = p.panel, brasken::edge = p.edge, brasken::ink = p.ink;
  brasken::dim = p.dim, brasken::good = p.good, brasken::warn = p.warn, brasken::bad = p.bad;
  brasken::logPanel = p.logPanel, brasken::headerBand = p.headerBand;
  brasken::onAccent = p.onAccent, brasken::onEdge = p.onEdge, brasken::offInk = p.offInk;
  brasken::outline = w.highContrast ? p.ink : Colour{0, 0, 0, 0};
  lookAccent = accent;
}

// Alpha serves as the flag: rgb always sets 255, so even a black system highlight counts as an
// accent.
Colour accentFor(Colour manifest) { return lookAccent.a ? lookAccent : manifest; }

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
    // Checked after each digit, so v * 16 cannot overflow 64 bits. Leading zeros are unlimited,
    // and short forms are not expanded: "fff" gives (0, 15, 255).
    if (v > 0xFFFFFFFFull) return bad();
  }
  return rgb(static_cast<uint32_t>(v));
}

// A negative d darkens. The sum is an int, so 250 + 20 is held at 255 instead of wrapping to 14.
Colour lighten(Colour c, int d) {
  auto up = [d](uint8_t v) {
    int x = v + d;
    return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  };
  return Colour{up(c.r), up(c.g), up(c.b), 255};
}

}  // namespace ui

}  // namespace brasken
