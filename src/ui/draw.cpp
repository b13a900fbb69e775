// Drawing primitives and text: the palette, the embedded faces, and shapes in logical units.
// Every coordinate is multiplied by the record's k on its way to Cairo, which works in device
// pixels.
#include "ui/draw.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>

#include "app/app.h"
#include "base/text.h"

const Colour bg = rgb(0x10131a), panel = rgb(0x1a1f2b), edge = rgb(0x2a3142), ink = rgb(0xe8eaf0),
             dim = rgb(0x9aa3b5), good = rgb(0x4cc38a), warn = rgb(0xe5b450), bad = rgb(0xff6b6b);

Colour lighten(Colour c, int d) {
  auto up = [d](uint8_t v) {
    int x = v + d;
    return static_cast<uint8_t>(x < 0 ? 0 : x > 255 ? 255 : x);
  };
  return Colour{up(c.r), up(c.g), up(c.b), 255};
}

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

struct FontOptionsDeleter {
  void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};

void setColour(cairo_t* cr, Colour c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// HarfBuzz positions are in 1/64 device pixel.
constexpr double hbUnit = 64;

// The glyphs of s with the face's positions. The result stays valid until the next shaping
// with the same face. Invalid UTF-8 comes out as U+FFFD, one per bad byte, which is what fit
// counts too.
const std::vector<GlyphAt>& shape(Face& f, std::string_view s) {
  // Labels, titles and messages are short; a long line (a build's output, a candidate of fit)
  // is rarely shaped twice the same and would only push them out.
  constexpr size_t keptLength = 160, keptStrings = 512;
  bool keep = s.size() <= keptLength;
  if (keep) {
    if (auto it = f.shaped.find(s); it != f.shaped.end()) return it->second;
  }
  hb_buffer_clear_contents(f.buf);
  hb_buffer_add_utf8(f.buf, s.data(), static_cast<int>(s.size()), 0, static_cast<int>(s.size()));
  hb_buffer_guess_segment_properties(f.buf);
  hb_shape(f.hb, f.buf, nullptr, 0);
  unsigned n = hb_buffer_get_length(f.buf);
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(f.buf, nullptr);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(f.buf, nullptr);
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

// The advance of one line in 1/64 device pixel.
int64_t lineAdvance(Face& f, std::string_view s) { return s.empty() ? 0 : advance(shape(f, s)); }

// The widest line, in 1/64 device pixel.
int64_t widest(Face& f, std::string_view s) {
  int64_t w = 0;
  for (;;) {
    size_t nl = s.find('\n');
    w = std::max(w, lineAdvance(f, s.substr(0, nl)));
    if (nl == std::string_view::npos) return w;
    s.remove_prefix(nl + 1);
  }
}

// Cuts a hit rectangle out of a float box, corners truncated toward zero.
rect box(double x, double y, double w, double h) {
  int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  int x1 = static_cast<int>(x + w), y1 = static_cast<int>(y + h);
  return rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

FontSource::~FontSource() {
  if (cairo) cairo_font_face_destroy(cairo);
  if (hb) hb_face_destroy(hb);
  if (ft) FT_Done_Face(ft);
}

Face::~Face() {
  if (buf) hb_buffer_destroy(buf);
  if (hb) hb_font_destroy(hb);
  if (scaled) cairo_scaled_font_destroy(scaled);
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
  hb_blob_destroy(blob);

  src->cairo = cairo_ft_font_face_create_for_ft_face(src->ft, 0);
  FT_Reference_Face(src->ft);
  if (cairo_font_face_set_user_data(src->cairo, &ftFaceKey, src->ft, dropFtFace) !=
      CAIRO_STATUS_SUCCESS) {
    FT_Done_Face(src->ft);
    return fail("cairo: cannot make a font face");
  }
  return src;
}

std::shared_ptr<Face> App::face(double size, int kind) {
  std::pair key{static_cast<int>(k * size * 4), kind};
  if (auto it = faces.find(key); it != faces.end()) return it->second;

  const FontSource& src = *srcs[static_cast<size_t>(kind)];
  auto f = std::make_shared<Face>();
  f->px = k * size;
  f->ascent = static_cast<double>(src.ft->ascender) * f->px / src.ft->units_per_EM;

  // Unhinted metrics, so that Cairo's glyphs sit where HarfBuzz's advances put them.
  std::unique_ptr<cairo_font_options_t, FontOptionsDeleter> opt(cairo_font_options_create());
  cairo_font_options_set_antialias(opt.get(), CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(opt.get(), CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(opt.get(), CAIRO_HINT_METRICS_OFF);
  cairo_matrix_t fm, ctm;
  cairo_matrix_init_scale(&fm, f->px, f->px);
  cairo_matrix_init_identity(&ctm);
  f->scaled = cairo_scaled_font_create(src.cairo, &fm, &ctm, opt.get());

  f->hb = hb_font_create(src.hb);
  int scale = static_cast<int>(std::lround(f->px * hbUnit));
  hb_font_set_scale(f->hb, scale, scale);
  f->buf = hb_buffer_create();

  faces.emplace(key, f);
  return f;
}

namespace {

// Puts the glyphs at their places in f.glyphs, the line's top left at (x0, y0).
void placeGlyphs(Face& f, const std::vector<GlyphAt>& g, double x0, double y0) {
  y0 += f.ascent;
  f.glyphs.resize(g.size());
  int64_t pen = 0;
  for (size_t i = 0; i < g.size(); i++) {
    f.glyphs[i] = cairo_glyph_t{g[i].id, x0 + static_cast<double>(pen + g[i].dx) / hbUnit,
                                y0 - g[i].dy / hbUnit};
    pen += g[i].advance;
  }
}

void showGlyphs(cairo_t* cr, Face& f, Colour c) {
  cairo_set_scaled_font(cr, f.scaled);
  setColour(cr, c);
  cairo_show_glyphs(cr, f.glyphs.data(), static_cast<int>(f.glyphs.size()));
}

}  // namespace

void App::text(Image& dst, const std::string& s, double x, double y, double size, int kind,
               Colour c) {
  if (s.empty()) return;
  Face& f = *face(size, kind);
  glyphsOn(dst, f, shape(f, s), x * k, y * k, c);
}

void App::glyphsOn(Image& dst, Face& f, const std::vector<GlyphAt>& g, double x0, double y0,
                   Colour c) {
  placeGlyphs(f, g, x0, y0);
  if (g.empty()) return;
  if (&dst == target && pass != Pass::clipped) {
    // The box is the glyphs' ink as Cairo measures it from their outlines, from the first
    // glyph's origin; hinting may still move an edge by a pixel, which noteOp's margin takes in.
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(f.scaled, f.glyphs.data(), static_cast<int>(f.glyphs.size()),
                                    &e);
    double left = f.glyphs[0].x + e.x_bearing, top = f.glyphs[0].y + e.y_bearing;
    OpHash h('G');
    h.mix(reinterpret_cast<uintptr_t>(f.scaled)).colour(c);
    h.bytes(
        {reinterpret_cast<const char*>(f.glyphs.data()), f.glyphs.size() * sizeof(cairo_glyph_t)});
    if (noteOp(dst, h.h, left, top, left + e.width, top + e.height)) return;
  }
  showGlyphs(dst.cr, f, c);
}

double App::width(const std::string& s, double size, int kind) {
  return static_cast<double>(widest(*face(size, kind), s)) / hbUnit / k;
}

std::vector<std::string> App::wrap(const std::string& s, double size, int kind, double w) {
  std::vector<std::string> out;
  std::string_view rest = s;
  for (;;) {
    size_t nl = rest.find('\n');
    std::string_view para = rest.substr(0, nl);
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      Rune r = decodeRune(para, i);
      if (isSpace(r.r)) {
        i += r.len;
        continue;
      }
      size_t from = i;
      while (i < para.size()) {
        r = decodeRune(para, i);
        if (isSpace(r.r)) break;
        i += r.len;
      }
      std::string_view word = para.substr(from, i - from);
      if (line.empty()) {
        line = word;
        continue;
      }
      std::string joined = line + " ";
      joined += word;
      if (width(joined, size, kind) > w) {
        out.push_back(std::move(line));
        line = word;
      } else {
        line = std::move(joined);
      }
    }
    out.push_back(std::move(line));
    if (nl == std::string_view::npos) return out;
    rest.remove_prefix(nl + 1);
  }
}

// fit walks n down from L/2 and tries "first n/2 … last n/2" until one fits. Shaping every
// candidate of a long log line costs milliseconds, so candidates are first estimated from the
// advances of the whole string's shaping; one whose estimate is too wide by more than any
// effect of the cut (kerning, a split cluster, shaping context) cannot fit and is skipped
// unmeasured. The result is the same as measuring every candidate.
std::string App::fit(const std::string& s, double size, int kind, double w) {
  Face& f = *face(size, kind);
  // The same test as width(candidate) > w.
  auto tooWide = [&](double adv) { return adv / hbUnit / k > w; };
  // A single line is shaped once: its glyphs serve the estimates below.
  bool oneLine = s.find('\n') == std::string::npos;
  const std::vector<GlyphAt>* whole = oneLine && !s.empty() ? &shape(f, s) : nullptr;
  int64_t full = whole ? advance(*whole) : widest(f, s);
  if (!tooWide(static_cast<double>(full))) return s;

  struct Cp {
    size_t at, len;
    bool invalid;
  };
  std::vector<Cp> cps;
  std::vector<uint32_t> cpOfByte(s.size());
  for (size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    bool invalid = r.r == 0xFFFD && r.len == 1 && static_cast<unsigned char>(s[i]) >= 0x80;
    for (size_t b = 0; b < r.len; b++) cpOfByte[i + b] = static_cast<uint32_t>(cps.size());
    cps.push_back({i, r.len, invalid});
    i += r.len;
  }
  size_t L = cps.size();
  int64_t n = static_cast<int64_t>(L / 2);
  if (n <= 4) return s;

  // Each code point's share of the whole line's advance (a cluster's advance goes to its
  // first code point), as prefix sums.
  std::vector<int64_t> before(L + 1, 0);
  if (whole) {
    for (const GlyphAt& g : *whole) before[cpOfByte[g.cluster] + 1] += g.advance;
    for (size_t i = 0; i < L; i++) before[i + 1] += before[i];
  }
  static const std::string dots = " \u2026 ";
  int64_t dotsW = lineAdvance(f, dots);
  double slack = 4 * f.px * hbUnit;

  auto candidate = [&](size_t half) {
    std::string out;
    auto add = [&](size_t i) {
      if (cps[i].invalid) {
        appendRune(out, 0xFFFD);
      } else {
        out.append(s, cps[i].at, cps[i].len);
      }
    };
    for (size_t i = 0; i < half; i++) add(i);
    out += dots;
    for (size_t i = L - half; i < L; i++) add(i);
    return out;
  };

  std::string result;
  size_t made = 0, last = 0;  // the candidate held in result, and the one the loop is on
  double candW = static_cast<double>(full);
  while (n > 4 && tooWide(candW)) {
    size_t half = static_cast<size_t>(n / 2);
    if (half != last) {  // n and n + 1 give the same halves
      last = half;
      double estimate = static_cast<double>(before[half] + dotsW + before[L] - before[L - half]);
      if (oneLine && tooWide(estimate - slack)) {
        candW = std::numeric_limits<double>::infinity();
      } else {
        result = candidate(half);
        made = half;
        candW = static_cast<double>(widest(f, result));
      }
    }
    n--;
  }
  if (made != last) result = candidate(last);
  return result;
}

bool App::noteOp(const Image& dst, uint64_t hash, double x0, double y0, double x1, double y1) {
  if (&dst != target || pass == Pass::clipped) return false;
  // Anti-aliasing reaches into the pixel past an edge; one more is kept for rounding. Far
  // outside the frame (a bar whose step runs far past its count) is as good as the frame's edge.
  auto near = [](double v) { return !(v > -1e6) ? -1e6 : std::min(v, 1e6); };
  drawn.push_back(Drawn{
      hash, static_cast<int>(std::floor(near(x0))) - 2, static_cast<int>(std::floor(near(y0))) - 2,
      static_cast<int>(std::ceil(near(x1))) + 2, static_cast<int>(std::ceil(near(y1))) + 2});
  return pass == Pass::look;
}

void App::rect(Image& dst, double x, double y, double w, double h, Colour c) {
  if (noteOp(dst, OpHash('R').num(x).num(y).num(w).num(h).num(k).colour(c).h, x * k, y * k,
             (x + w) * k, (y + h) * k))
    return;
  cairo_t* cr = dst.cr;
  cairo_new_path(cr);
  cairo_rectangle(cr, static_cast<float>(x * k), static_cast<float>(y * k),
                  static_cast<float>(w * k), static_cast<float>(h * k));
  setColour(cr, c);
  cairo_fill(cr);
}

// The two rectangles and four corner circles go into one path filled once: the union is the
// same shape, and its anti-aliased edges are not painted twice where the pieces meet.
void App::round(Image& dst, double x, double y, double w, double h, double r, Colour c) {
  if (noteOp(dst, OpHash('O').num(x).num(y).num(w).num(h).num(r).num(k).colour(c).h, x * k, y * k,
             (x + w) * k, (y + h) * k))
    return;
  double d = std::min({r, h / 2, w / 2});
  cairo_t* cr = dst.cr;
  cairo_new_path(cr);
  auto part = [&](double bx, double by, double bw, double bh) {
    cairo_rectangle(cr, static_cast<float>(bx * k), static_cast<float>(by * k),
                    static_cast<float>(bw * k), static_cast<float>(bh * k));
  };
  part(x + d, y, w - 2 * d, h);
  part(x, y + d, w, h - 2 * d);
  if (d > 0) {
    for (auto [cx, cy] : {std::pair{x + d, y + d},
                          {x + w - d, y + d},
                          {x + d, y + h - d},
                          {x + w - d, y + h - d}}) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx * k, cy * k, d * k, 0, 2 * std::numbers::pi);
    }
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  setColour(cr, c);
  cairo_fill(cr);
}

void App::dot(Image& dst, double x, double y, Colour c) {
  if (noteOp(dst, OpHash('D').num(x).num(y).num(k).colour(c).h, (x - 5) * k, (y - 5) * k,
             (x + 5) * k, (y + 5) * k))
    return;
  cairo_t* cr = dst.cr;
  cairo_new_path(cr);
  cairo_arc(cr, x * k, y * k, 5 * k, 0, 2 * std::numbers::pi);
  setColour(cr, c);
  cairo_fill(cr);
}

std::pair<int, int> App::cursor() const {
  const window::Input& in = window::input();
  return {static_cast<int>(static_cast<double>(in.cursorX) / k),
          static_cast<int>(static_cast<double>(in.cursorY) / k)};
}

void App::button(Image& dst, double x, double y, double w, double h, const std::string& label,
                 bool primary, bool on, action fn) {
  Colour fill = primary ? accent : edge;
  Colour fg = primary ? Colour{255, 255, 255, 255} : ink;
  ::rect area = box(x, y, w, h);
  if (!on) {
    fill = panel;
    fg = dim;
  } else if (auto [cx, cy] = cursor(); area.contains(cx, cy)) {
    hover = true;
    fill = lighten(fill, 24);
  }
  if (stampButtons) {
    stamp(dst, x, y, w, h, label, primary, fill, fg);
  } else {
    paintButton(dst, x, y, w, h, label, primary, fill, fg);
  }
  if (on) nextHits.push_back(hit{area, std::move(fn), label, primary});
}

void App::paintButton(Image& dst, double x, double y, double w, double h, const std::string& label,
                      bool primary, Colour fill, Colour fg) {
  round(dst, x, y, w, h, 8, fill);
  double size = h >= 50 ? 18 : 15;
  int kind = primary ? bold : regular;
  if (!label.empty() && label.find('\n') == std::string::npos) {
    // Measured and drawn from one shaping of the label.
    Face& f = *face(size, kind);
    const std::vector<GlyphAt>& g = shape(f, label);
    double tw = static_cast<double>(advance(g)) / hbUnit / k;
    glyphsOn(dst, f, g, (x + (w - tw) / 2) * k, (y + (h - 1.25 * size) / 2) * k, fg);
  } else {
    text(dst, label, x + (w - width(label, size, kind)) / 2, y + (h - 1.25 * size) / 2, size, kind,
         fg);
  }
}

namespace {

// The key of a picture: its kind, its text, and the exact bits of the numbers and colours that
// shape it. Made every frame for every copied item, so no number is printed.
std::string stampKey(char kind, std::string_view text, std::initializer_list<double> nums,
                     std::initializer_list<Colour> colours) {
  std::string key;
  key.reserve(2 + text.size() + nums.size() * sizeof(double) + colours.size() * 3);
  key += kind;
  key += text;
  key += '\0';
  for (double v : nums) key.append(reinterpret_cast<const char*>(&v), sizeof v);
  for (Colour c : colours)
    key += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
  return key;
}

}  // namespace

// A button on the plain background, copied from its picture. The picture is the button drawn
// by the same calls onto the background, moved by whole device pixels only, so every pixel
// comes out as drawing it in place would make it.
void App::stamp(Image& dst, double x, double y, double w, double h, const std::string& label,
                bool primary, Colour fill, Colour fg) {
  double x0 = std::floor(x * k), y0 = std::floor(y * k);
  int pw = static_cast<int>(std::ceil((x + w) * k) - x0),
      ph = static_cast<int>(std::ceil((y + h) * k) - y0);
  std::string key =
      stampKey('B', label, {primary ? 1.0 : 0.0, x * k - x0, y * k - y0, w, h, k}, {fill, fg});
  copyStamp(dst, key, x0, y0, pw, ph, bg, [&](Image& into) {
    paintButton(into, x, y, w, h, label, primary, fill, fg);
    return true;
  });
}

bool App::stampText(Image& dst, const std::string& s, double x, double y, double w, double h,
                    double size, int kind, Colour fg, Colour under, double fitW) {
  // Only a box whose sides fall on whole device pixels. Its top and bottom may not (rows of
  // 16.5 units at scale 1): the picture then takes in the rows it shares with its neighbours,
  // which hold only the background, since a line is copied only while its ink stays a pixel
  // inside its box. The glyphs sit at the same fraction of a pixel in the picture as in place.
  auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
  if (!stampsAllowed || !whole(x * k) || !whole((x + w) * k)) {
    text(dst, fit(s, size, kind, fitW), x, y, size, kind, fg);
    return false;
  }
  double x0 = std::round(x * k), y0 = std::floor(y * k + 1e-9);
  int pw = static_cast<int>(std::round((x + w) * k) - x0);
  int ph = static_cast<int>(std::ceil((y + h) * k - 1e-9) - y0);
  // The fraction of a pixel at which the line sits is part of its picture.
  std::string key =
      stampKey('T', s, {size, static_cast<double>(kind), w, h, fitW, k, y * k - y0}, {fg, under});
  return copyStamp(dst, key, x0, y0, pw, ph, under, [&](Image& into) {
    std::string t = fit(s, size, kind, fitW);
    if (t.empty()) return true;
    // Painted on the frame itself when its picture cannot be copied: noted like any glyphs.
    Face& f = *face(size, kind);
    glyphsOn(into, f, shape(f, t), x * k, y * k, fg);
    // A glyph whose ink leaves the box (a mark above a capital, say) cannot be copied: the
    // copy would cut it off where drawing in place lets it reach the neighbour.
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(f.scaled, f.glyphs.data(), static_cast<int>(f.glyphs.size()),
                                    &e);
    // The extents are measured from the first glyph's origin, from outlines that hinting may
    // still move by a pixel.
    double left = f.glyphs[0].x + e.x_bearing, top = f.glyphs[0].y + e.y_bearing;
    return std::floor(left) - 1 >= x0 && std::floor(top) - 1 >= y0 &&
           std::ceil(left + e.width) + 1 <= x0 + pw && std::ceil(top + e.height) + 1 <= y0 + ph;
  });
}

bool App::copyStamp(Image& dst, std::string& key, double x0, double y0, int pw, int ph,
                    Colour under, const std::function<bool(Image&)>& paint) {
  auto it = stamps.find(key);
  if (it == stamps.end()) {
    std::shared_ptr<cairo_surface_t> pic(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph),
                                         cairo_surface_destroy);
    cairo_t* cr = cairo_create(pic.get());
    setColour(cr, under);
    cairo_paint(cr);
    cairo_translate(cr, -x0, -y0);
    Image into{pic.get(), cr, pw, ph};
    bool fits = paint(into);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!ok) {
      paint(dst);
      return false;
    }
    cairo_surface_flush(pic.get());
    size_t bytes =
        static_cast<size_t>(cairo_image_surface_get_stride(pic.get())) * static_cast<size_t>(ph);
    if (!fits) {
      pic.reset();  // only the verdict is kept
      bytes = 0;
    }
    // Room for a screen of the picker's buttons and chips, or of the build's output, with a
    // third to spare, at any scale.
    const size_t budget = static_cast<size_t>(2.0 * 1024 * 1024 * std::max(1.0, k * k));
    // Verdicts alone weigh nothing; the count bounds them.
    while (!stamps.empty() && (stampBytes + bytes > budget || stamps.size() >= 512)) {
      auto oldest = std::min_element(
          stamps.begin(), stamps.end(),
          [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
      stampBytes -= oldest->second.bytes;
      stamps.erase(oldest);
    }
    it = stamps.emplace(std::move(key), Stamp{std::move(pic), bytes, 0}).first;
    stampBytes += bytes;
  }
  it->second.used = frame;
  if (!it->second.picture) {
    paint(dst);
    return false;
  }
  if (noteOp(dst, OpHash('S').bytes(it->first).num(x0).num(y0).h, x0, y0, x0 + pw, y0 + ph))
    return true;
  cairo_t* cr = dst.cr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, it->second.picture.get(), x0, y0);
  cairo_new_path(cr);
  cairo_rectangle(cr, x0, y0, pw, ph);
  cairo_fill(cr);
  cairo_restore(cr);
  return true;
}

void App::card(Image& dst, double y, double h, const std::string& label) {
  round(dst, 36, y, 828, h, 10, panel);
  text(dst, label, 56, y + 16, 12, bold, dim);
}
