// The embedded faces and text shaping: FreeType loads each font once, HarfBuzz shapes strings
// into glyphs, and Cairo renders them at any pixel size.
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
  FtFacePtr ft;  // one reference; Cairo's face holds another
  HbFacePtr hb;
  FontFacePtr cairo;  // shared by every size
};
Result<std::shared_ptr<FontSource>> loadFont(const unsigned char* data, size_t size);

// One glyph of a shaped line: its id, the byte of the string it starts from, and its advance
// and offsets in 1/64 device pixel.
struct GlyphAt {
  uint32_t id, cluster;
  int32_t advance, dx, dy;
};

// HarfBuzz positions are in 1/64 device pixel.
constexpr double hbUnit = 64;

// A face at one pixel size, with the scratch space to shape and draw a string with it.
struct Face {
  double px = 0;
  double ascent = 0;  // device pixels
  ScaledFontPtr scaled;
  HbFontPtr hb;
  HbBufferPtr buf;                    // reused by every shaping
  std::vector<cairo_glyph_t> glyphs;  // the glyphs placed for drawing, reused likewise
  // Short strings keep their shaping: a frame shows mostly the same labels as the last one.
  struct ByView {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<GlyphAt>, ByView, std::equal_to<>> shaped;
  std::vector<GlyphAt> scratch;  // the shaping of a longer string
};

// The glyphs of s with the face's positions. The result stays valid until the next shaping
// with the same face. Invalid UTF-8 comes out as U+FFFD, one per bad byte, which is what fit
// counts too.
const std::vector<GlyphAt>& shape(Face& f, std::string_view s);
// The sum of the glyphs' advances, in 1/64 device pixel.
int64_t advance(const std::vector<GlyphAt>& g);
// The advance of one line, and of the widest line of s, in 1/64 device pixel.
int64_t lineAdvance(Face& f, std::string_view s);
int64_t widest(Face& f, std::string_view s);

// The three embedded fonts and their faces at the sizes asked for, kept for the program's life.
class Fonts {
 public:
  // Loads the embedded regular, bold and mono fonts.
  Status load();
  bool loaded() const { return srcs_[0] != nullptr; }
  // The face of a kind at a size in device pixels; faces are kept by quarter pixel.
  Face& face(double px, int kind);
  // The faces made so far, by quarter pixel and kind.
  const std::map<std::pair<int, int>, std::unique_ptr<Face>>& faces() const { return faces_; }

 private:
  std::array<std::shared_ptr<FontSource>, 3> srcs_;
  std::map<std::pair<int, int>, std::unique_ptr<Face>> faces_;
};
