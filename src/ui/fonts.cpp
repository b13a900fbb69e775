// The embedded fonts, their faces at each size, and shaping with HarfBuzz.
#include "ui/fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace {

FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// Cairo's face keeps its own reference to the FT_Face, dropped when Cairo lets go of the face
// (which may be after the FontSource is gone: Cairo caches scaled fonts).
cairo_user_data_key_t ftFaceKey;
void dropFtFace(void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }

}  // namespace

Result<std::shared_ptr<FontSource>> loadFont(const unsigned char* data, size_t size) {
  FT_Library lib = library();
  if (!lib) return fail("freetype: cannot start the font library");
  auto src = std::make_shared<FontSource>();
  FT_Face ft = nullptr;
  FT_Error err = FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), 0, &ft);
  if (err) return fail(strf("freetype: cannot load the font (error %d)", err));
  src->ft.reset(ft);
  HbBlobPtr blob(hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  src->hb.reset(hb_face_create(blob.get(), 0));

  src->cairo.reset(cairo_ft_font_face_create_for_ft_face(ft, 0));
  FT_Reference_Face(ft);
  if (cairo_font_face_set_user_data(src->cairo.get(), &ftFaceKey, ft, dropFtFace) !=
      CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(ft);
    return fail("cairo: cannot make a font face");
  }
  return src;
}

Status Fonts::load() {
  const EmbeddedFont* files[3] = {&fontRegular, &fontBold, &fontMono};
  for (size_t i = 0; i < 3; i++) {
    auto src = loadFont(files[i]->data, files[i]->size);
    if (!src) return fail(src.error());
    srcs_[i] = std::move(*src);
  }
  return {};
}

Face& Fonts::face(double px, int kind) {
  std::pair key{static_cast<int>(px * 4), kind};
  if (auto it = faces_.find(key); it != faces_.end()) return *it->second;

  const FontSource& src = *srcs_[static_cast<size_t>(kind)];
  auto f = std::make_unique<Face>();
  f->px = px;
  f->ascent = static_cast<double>(src.ft->ascender) * f->px / src.ft->units_per_EM;

  // Unhinted metrics, so that Cairo's glyphs sit where HarfBuzz's advances put them.
  FontOptionsPtr opt(cairo_font_options_create());
  cairo_font_options_set_antialias(opt.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(opt.get(), CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(opt.get(), CAIRO_HINT_METRICS_OFF);
  cairo_matrix_t fm, ctm;
  cairo_matrix_init_scale(&fm, f->px, f->px);
  cairo_matrix_init_identity(&ctm);
  f->scaled.reset(cairo_scaled_font_create(src.cairo.get(), &fm, &ctm, opt.get()));

  f->hb.reset(hb_font_create(src.hb.get()));
  int scale = static_cast<int>(std::lround(f->px * hbUnit));
  hb_font_set_scale(f->hb.get(), scale, scale);
  f->buf.reset(hb_buffer_create());

  return *faces_.emplace(key, std::move(f)).first->second;
}

const std::vector<GlyphAt>& shape(Face& f, std::string_view s) {
  // Labels, titles and messages are short; a long line (a build's output, a candidate of fit)
  // is rarely shaped twice the same and would only push them out.
  constexpr size_t keptLength = 160, keptStrings = 512;
  bool keep = s.size() <= keptLength;
  if (keep) {
    if (auto it = f.shaped.find(s); it != f.shaped.end()) return it->second;
  }
  hb_buffer_t* buf = f.buf.get();
  hb_buffer_clear_contents(buf);
  hb_buffer_add_utf8(buf, s.data(), static_cast<int>(s.size()), 0, static_cast<int>(s.size()));
  hb_buffer_guess_segment_properties(buf);
  hb_shape(f.hb.get(), buf, nullptr, 0);
  unsigned n = hb_buffer_get_length(buf);
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, nullptr);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
  std::vector<GlyphAt>* out = &f.scratch;
  if (keep) {
    if (f.shaped.size() >= keptStrings) f.shaped.clear();
    out = &f.shaped[std::string(s)];
  }
  out->resize(n);
  for (unsigned i = 0; i < n; i++)
    (*out)[i] = GlyphAt{info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].x_offset,
                        pos[i].y_offset};
  return *out;
}

int64_t advance(const std::vector<GlyphAt>& g) {
  int64_t total = 0;
  for (const GlyphAt& a : g) total += a.advance;
  return total;
}

int64_t lineAdvance(Face& f, std::string_view s) { return s.empty() ? 0 : advance(shape(f, s)); }

int64_t widest(Face& f, std::string_view s) {
  int64_t w = 0;
  for (;;) {
    size_t nl = s.find('\n');
    w = std::max(w, lineAdvance(f, s.substr(0, nl)));
    if (nl == std::string_view::npos) return w;
    s.remove_prefix(nl + 1);
  }
}
