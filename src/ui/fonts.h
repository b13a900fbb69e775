// The embedded faces and the system's fonts behind them: FreeType loads each font once, HarfBuzz
// gets a font of it at each size (shaping.h shapes with them), and Cairo renders the placed
// glyphs at any pixel size, font by font.
#pragma once

#include <cairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/handles.h"

namespace brasken {

namespace os {
class MappedFile;
}

// Face kinds: indexes into the three embedded fonts.
enum { regular = 0, bold = 1, mono = 2 };

// One embedded font file, as the build writes it into the executable.
struct EmbeddedFont {
  const unsigned char* data;
  size_t size;
};
extern const EmbeddedFont fontRegular, fontBold, fontMono;

// One TrueType font, loaded once. Cairo and HarfBuzz each get their own face: Cairo resizes the
// FT_Face while it renders, so HarfBuzz reads the font data directly.
struct FontSource {
  std::shared_ptr<os::MappedFile> file;  // a system font's file, kept mapped while the font lives
  FtFacePtr ft;                          // one reference; Cairo's face holds another
  HbFacePtr hb;
  FontFacePtr cairo;  // shared by every size
};

// One glyph of a shaped line: its id, the byte of the string it starts from, its advance and
// offsets in 1/64 device pixel, and its font: 0 for the face's own, n for the n-th font that
// the system lent.
struct GlyphAt {
  uint32_t id, cluster;
  int32_t advance, dx, dy;
  uint32_t font;
};

// The fonts of the system that the faces fall back to, loaded when a character first needs
// one, and which of them each grapheme cluster takes; shared by every face.
class SystemFonts {
 public:
  // The font for a cluster that the face's own font of kind lacks: 1 + a loaded font's index,
  // or 0 when no font of the system holds it (its box is then drawn). The system is asked once
  // per kind and cluster.
  uint32_t fontFor(int kind, std::u32string_view cluster, bool emoji);
  const FontSource& source(uint32_t font) const { return *loaded_[font - 1]; }

 private:
  std::vector<std::shared_ptr<FontSource>> loaded_;
  std::map<std::pair<std::string, int>, uint32_t> byFile_;
  std::array<std::unordered_map<std::u32string, uint32_t>, 3> chosen_;
};

// A system font at one face's size.
struct SizedFont {
  ScaledFontPtr scaled;
  HbFontPtr hb;
};

// HarfBuzz positions are in 1/64 device pixel.
constexpr double hbUnit = 64;

// A face at one pixel size, with what shaping and drawing a string with it keep.
struct Face {
  int kind = regular;
  double px = 0;
  double ascent = 0;  // device pixels
  double span = 0;    // from the ascender to the descender, in ems
  int32_t cell = 0;   // the advance of one column of the mono face, 1/64 device pixel
  ScaledFontPtr scaled;
  HbFontPtr hb;
  std::shared_ptr<SystemFonts> system;
  std::vector<std::unique_ptr<SizedFont>> sized;  // by system font, made at its first use
  HbBufferPtr buf;                                // reused by every shaping
  std::vector<cairo_glyph_t> glyphs;              // the glyphs placed for drawing, reused likewise
  std::vector<uint32_t> glyphFonts;               // the font of each placed glyph
  // Short strings keep their shaping: a frame shows mostly the same labels as the last one.
  struct ByView {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::shared_ptr<const std::vector<GlyphAt>>, ByView,
                     std::equal_to<>>
      shaped;
};

// The ink of placed glyphs in device pixels.
struct Ink {
  double left = 0, top = 0, right = 0, bottom = 0;
};

namespace ui {

// The face at index of a font file (or collection) in memory: the embedded data, or a mapped
// file, which the font's faces then keep for as long as any of them lives.
Result<std::shared_ptr<FontSource>> loadFont(const unsigned char* data, size_t size, int index = 0,
                                             std::shared_ptr<os::MappedFile> file = nullptr);
// A system font at the face's size, made at its first use.
SizedFont& sizedOf(Face& f, uint32_t font);
// The line's top left at (x0, y0) in device pixels: places the glyphs in f.glyphs for drawing.
void placeGlyphs(Face& f, const std::vector<GlyphAt>& g, double x0, double y0);
// Draws the placed glyphs, each with its font, in the cairo context's colour (a colour emoji
// keeps its own colours).
void showPlaced(cairo_t* cr, Face& f);
// The ink of the placed glyphs in device pixels, as Cairo measures it from their outlines.
Ink placedInk(Face& f);

}  // namespace ui

// The three embedded fonts and their faces at the sizes asked for, kept for the program's life.
class Fonts {
 public:
  // Loads the embedded regular, bold and mono fonts. The system's fonts come only when a
  // character needs one.
  Status load();
  bool loaded() const { return srcs_[0] != nullptr; }
  // The face of a kind at a size in device pixels; faces are kept by quarter pixel.
  Face& face(double px, int kind);
  // The faces made so far, by quarter pixel and kind.
  const std::map<std::pair<int, int>, std::unique_ptr<Face>>& faces() const { return faces_; }

 private:
  std::array<std::shared_ptr<FontSource>, 3> srcs_;
  std::shared_ptr<SystemFonts> system_ = std::make_shared<SystemFonts>();
  std::map<std::pair<int, int>, std::unique_ptr<Face>> faces_;
};

}  // namespace brasken
