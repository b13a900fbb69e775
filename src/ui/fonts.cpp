// The embedded fonts, the system's fonts behind them, their faces at each size, and drawing
// the placed glyphs font by font.
#include "ui/fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "platform/system_fonts.h"

namespace brasken {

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
// (which may be after the FontSource is gone: Cairo caches scaled fonts), and with it the
// mapped file that the face reads, which must outlive it.
cairo_user_data_key_t ftFaceKey;
struct CairoHold {
  FT_Face ft;
  std::shared_ptr<os::MappedFile> file;
};
void dropFtFace(void* p) {
  auto* hold = static_cast<CairoHold*>(p);
  FT_Done_Face(hold->ft);
  delete hold;
}
// HarfBuzz's blob keeps the mapped file likewise.
void dropFile(void* p) { delete static_cast<std::shared_ptr<os::MappedFile>*>(p); }

}  // namespace

namespace ui {

Result<std::shared_ptr<FontSource>> loadFont(const unsigned char* data, size_t size, int index,
                                             std::shared_ptr<os::MappedFile> file) {
  FT_Library lib = library();
  if (!lib) return fail("freetype: cannot start the font library");
  auto src = std::make_shared<FontSource>();
  src->file = file;
  FT_Face ft = nullptr;
  FT_Error err = FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), index, &ft);
  if (err) return fail(text::strf("freetype: cannot load the font (error %d)", err));
  src->ft.reset(ft);
  HbBlobPtr blob(hb_blob_create(
      reinterpret_cast<const char*>(data), static_cast<unsigned>(size), HB_MEMORY_MODE_READONLY,
      file ? new std::shared_ptr<os::MappedFile>(file) : nullptr, file ? dropFile : nullptr));
  src->hb.reset(hb_face_create(blob.get(), static_cast<unsigned>(index)));

  src->cairo.reset(cairo_ft_font_face_create_for_ft_face(ft, 0));
  FT_Reference_Face(ft);
  auto* hold = new CairoHold{ft, file};
  if (cairo_font_face_set_user_data(src->cairo.get(), &ftFaceKey, hold, dropFtFace) !=
      CAIRO_STATUS_SUCCESS) {
    dropFtFace(hold);
    return fail("cairo: cannot make a font face");
  }
  return src;
}

}  // namespace ui

namespace {

SizedFont sizedFont(const FontSource& src, double px) {
  SizedFont out;
  // Unhinted metrics, so that Cairo's glyphs sit where HarfBuzz's advances put them.
  FontOptionsPtr opt(cairo_font_options_create());
  cairo_font_options_set_antialias(opt.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(opt.get(), CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(opt.get(), CAIRO_HINT_METRICS_OFF);
  cairo_matrix_t fm, ctm;
  cairo_matrix_init_scale(&fm, px, px);
  cairo_matrix_init_identity(&ctm);
  out.scaled.reset(cairo_scaled_font_create(src.cairo.get(), &fm, &ctm, opt.get()));
  out.hb.reset(hb_font_create(src.hb.get()));
  int scale = static_cast<int>(std::lround(px * hbUnit));
  hb_font_set_scale(out.hb.get(), scale, scale);
  return out;
}

}  // namespace

Status Fonts::load() {
  const EmbeddedFont* files[3] = {&fontRegular, &fontBold, &fontMono};
  for (size_t i = 0; i < 3; i++) {
    auto src = ui::loadFont(files[i]->data, files[i]->size);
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
  f->kind = kind;
  f->px = px;
  f->ascent = static_cast<double>(src.ft->ascender) * f->px / src.ft->units_per_EM;
  f->span = static_cast<double>(src.ft->ascender - src.ft->descender) / src.ft->units_per_EM;
  SizedFont own = sizedFont(src, px);
  f->scaled = std::move(own.scaled);
  f->hb = std::move(own.hb);
  f->system = system_;
  f->buf.reset(hb_buffer_create());
  hb_codepoint_t zero = 0;
  if (hb_font_get_nominal_glyph(f->hb.get(), '0', &zero))
    f->cell = hb_font_get_glyph_h_advance(f->hb.get(), zero);

  return *faces_.emplace(key, std::move(f)).first->second;
}

uint32_t SystemFonts::fontFor(int kind, std::u32string_view cluster, bool emoji) {
  auto& chosen = chosen_[static_cast<size_t>(kind)];
  std::u32string key(cluster);
  if (auto it = chosen.find(key); it != chosen.end()) return it->second;
  uint32_t font = 0;
  if (auto file = os::systemFontFor(cluster, FontWish{kind == bold, kind == mono, emoji})) {
    std::pair id{file->path, file->index};
    if (auto it = byFile_.find(id); it != byFile_.end()) {
      font = it->second;
    } else if (auto mapped = os::mapFile(file->path)) {
      // A font that cannot be read is remembered as none, so that it is tried only once.
      auto src = ui::loadFont((*mapped)->data(), (*mapped)->size(), file->index, *mapped);
      if (src) {
        loaded_.push_back(std::move(*src));
        font = static_cast<uint32_t>(loaded_.size());
      }
      byFile_.emplace(id, font);
    } else {
      byFile_.emplace(id, 0);
    }
  }
  chosen.emplace(std::move(key), font);
  return font;
}

namespace ui {

SizedFont& sizedOf(Face& f, uint32_t font) {
  if (f.sized.size() < font) f.sized.resize(font);
  auto& slot = f.sized[font - 1];
  if (!slot) {
    const FontSource& src = f.system->source(font);
    double px = f.px;
    // A font of bitmaps only (a colour emoji font) has pictures taller than letters, about 1.25
    // of its size: it is sized so that they span the face's ascent and descent, as a letter
    // may, and stay inside the line.
    FT_Face ft = src.ft.get();
    if (!FT_IS_SCALABLE(ft) && ft->num_fixed_sizes > 0 && ft->available_sizes[0].y_ppem > 0) {
      const FT_Bitmap_Size& strike = ft->available_sizes[0];
      double tall = strike.height / (static_cast<double>(strike.y_ppem) / 64);
      if (tall > f.span) px *= f.span / tall;
    }
    slot = std::make_unique<SizedFont>(sizedFont(src, px));
  }
  return *slot;
}

void placeGlyphs(Face& f, const std::vector<GlyphAt>& g, double x0, double y0) {
  y0 += f.ascent;
  f.glyphs.resize(g.size());
  f.glyphFonts.resize(g.size());
  int64_t pen = 0;
  for (size_t i = 0; i < g.size(); i++) {
    f.glyphs[i] = cairo_glyph_t{g[i].id, x0 + static_cast<double>(pen + g[i].dx) / hbUnit,
                                y0 - g[i].dy / hbUnit};
    f.glyphFonts[i] = g[i].font;
    pen += g[i].advance;
  }
}

}  // namespace ui

namespace {

// Calls fn(scaled font, first glyph, count) for each run of placed glyphs in one font.
template <typename Fn>
void eachFontRun(Face& f, Fn fn) {
  size_t n = f.glyphs.size();
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && f.glyphFonts[j] == f.glyphFonts[i]) j++;
    uint32_t font = f.glyphFonts[i];
    fn(font == 0 ? f.scaled.get() : ui::sizedOf(f, font).scaled.get(), i, j - i);
    i = j;
  }
}

}  // namespace

namespace ui {

void showPlaced(cairo_t* cr, Face& f) {
  eachFontRun(f, [&](cairo_scaled_font_t* sf, size_t i, size_t n) {
    cairo_set_scaled_font(cr, sf);
    cairo_show_glyphs(cr, f.glyphs.data() + i, static_cast<int>(n));
  });
}

Ink placedInk(Face& f) {
  Ink ink;
  bool any = false;
  eachFontRun(f, [&](cairo_scaled_font_t* sf, size_t i, size_t n) {
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(sf, f.glyphs.data() + i, static_cast<int>(n), &e);
    if (e.width <= 0 && e.height <= 0) return;
    // The extents are measured from the run's first glyph's origin.
    double l = f.glyphs[i].x + e.x_bearing, t = f.glyphs[i].y + e.y_bearing;
    if (!any) {
      ink = {l, t, l + e.width, t + e.height};
      any = true;
    } else {
      ink = {std::min(ink.left, l), std::min(ink.top, t), std::max(ink.right, l + e.width),
             std::max(ink.bottom, t + e.height)};
    }
  });
  if (!any && !f.glyphs.empty()) ink = {f.glyphs[0].x, f.glyphs[0].y, f.glyphs[0].x, f.glyphs[0].y};
  return ink;
}

}  // namespace ui

}  // namespace brasken
