// Drawing primitives and text: the palette, the embedded faces, and shapes in logical units.
#include "draw.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <mutex>

#include "text.h"

// Defines the palette and a brightness shift, and opens one in-memory font for both FreeType and
// HarfBuzz. loadFont gets the shared FreeType library, then fills a FontSource whose destructor
// releases both handles. Neither library copies the font bytes, so they must outlive the
// FontSource.
const Colour bg = rgb(0x10131a), panel = rgb(0x1a1f2b), edge = rgb(0x2a3142),
             ink = rgb(0xe8eaf0), dim = rgb(0x9aa3b5), good = rgb(0x4cc38a),
             warn = rgb(0xe5b450), bad = rgb(0xff6b6b);

Colour lighten(Colour c, int d) {
  auto up = [d](uint8_t v) {
    // The sum is taken as an int so that it can be clamped before narrowing: 232 + 30 gives 262,
    // stored as 255 instead of wrapping to 6.
    int x = v + d;
    return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  };
  return Colour{up(c.r), up(c.g), up(c.b), 255};
}

namespace {

FT_Library library() {
  // Initialised once, even with several threads calling; a failed start stays null and is not
  // retried.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

}  // namespace

FontSource::~FontSource() {
  if (hb) hb_face_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

Face::~Face() {
  if (hb) hb_font_destroy(hb);
  if (scaled) cairo_scaled_font_destroy(scaled);
  if (cairoFace) cairo_font_face_destroy(cairoFace);
}

Result<std::shared_ptr<FontSource>> loadFont(const unsigned char* data, size_t size) {
  FT_Library lib = library();
  if (!lib) return fail("freetype: cannot start the font library");
  auto src = std::make_shared<FontSource>();
  src->data = data;
  src->size = size;
  FT_Error err = FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), 0, &src->ft);
  if (err) {
    src->ft = nullptr;
    return fail(strf("freetype: cannot load the font (error %d)", err));
  }
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  src->hb = hb_face_create(blob, 0);
  // The face keeps its own reference to the blob, so only the local one is dropped here.
  hb_blob_destroy(blob);
  return src;
}
