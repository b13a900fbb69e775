// Drawing primitives and text on the frame, in logical units scaled by the record's k:
// Cairo for shapes and glyphs, HarfBuzz for shaping, FreeType for the embedded faces.
#pragma once

#include <cairo.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "game/manifest.h"

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_face_t hb_face_t;
typedef struct hb_font_t hb_font_t;
typedef struct hb_buffer_t hb_buffer_t;

// Face kinds: indexes into the record's font sources.
enum { regular = 0, bold = 1, mono = 2 };

// One embedded TrueType font, loaded once. Cairo and HarfBuzz each get their own face: Cairo
// resizes the FT_Face while it renders, so HarfBuzz reads the font data directly.
struct FontSource {
  const unsigned char* data = nullptr;
  size_t size = 0;
  FT_Face ft = nullptr;                // one reference; Cairo's face holds another
  hb_face_t* hb = nullptr;             // owned reference
  cairo_font_face_t* cairo = nullptr;  // owned reference, shared by every size
  ~FontSource();
};

// A face at one pixel size, with the scratch space to shape and draw a string with it.
// One glyph of a shaped line: its id, the byte of the string it starts from, and its advance
// and offsets in 1/64 device pixel.
struct GlyphAt {
  uint32_t id, cluster;
  int32_t advance, dx, dy;
};

struct Face {
  double px = 0;
  double ascent = 0;                      // device pixels
  cairo_scaled_font_t* scaled = nullptr;  // owned reference
  hb_font_t* hb = nullptr;                // owned reference
  hb_buffer_t* buf = nullptr;             // owned, reused by every call
  std::vector<cairo_glyph_t> glyphs;      // reused by every call
  // Short strings keep their shaping: a frame shows mostly the same labels as the last one.
  struct ByView {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::vector<GlyphAt>, ByView, std::equal_to<>> shaped;
  std::vector<GlyphAt> scratch;  // the shaping of a longer string
  Face() = default;
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

Result<std::shared_ptr<FontSource>> loadFont(const unsigned char* data, size_t size);

// The embedded fonts: regular, bold, mono.
struct EmbeddedFont {
  const unsigned char* data;
  size_t size;
};
extern const EmbeddedFont fontRegular, fontBold, fontMono;

// A hash of what decides an op's pixels, for App::noteOp: its kind, numbers, colours and bytes.
struct OpHash {
  uint64_t h;
  explicit OpHash(char kind) : h(static_cast<unsigned char>(kind)) {}
  OpHash& mix(uint64_t v) {
    h = std::rotl((h ^ v) * 0x9E3779B97F4A7C15ULL, 29);
    return *this;
  }
  OpHash& num(double v) { return mix(std::bit_cast<uint64_t>(v)); }
  OpHash& colour(Colour c) {
    return mix(uint64_t{c.r} | uint64_t{c.g} << 8 | uint64_t{c.b} << 16 | uint64_t{c.a} << 24);
  }
  OpHash& bytes(std::string_view b) { return mix(std::hash<std::string_view>{}(b)); }
};

// Palette.
extern const Colour bg, panel, edge, ink, dim, good, warn, bad;
Colour lighten(Colour c, int d);
