// The painter's calls: shapes, text and buttons in logical units, every coordinate multiplied
// by k on its way to Cairo, which works in device pixels; and what keeps frames cheap behind
// them (pictures copied while they stay the same, and redrawing only what changed).
#include "ui/painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <tuple>

#include "ui/shaping.h"
#include "ui/text_layout.h"

namespace brasken {

namespace {

void setColour(cairo_t* cr, Colour c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Cuts a hit rectangle out of a float box, corners truncated toward zero.
rect box(double x, double y, double w, double h) {
  int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  int x1 = static_cast<int>(x + w), y1 = static_cast<int>(y + h);
  return rect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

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

void Painter::frame(Image& dst, bool whole, const std::function<void()>& body) {
  target_ = on_ = &dst;
  width_ = dst.w / k;
  flip_ = rightToLeft;
  frames_++;
  drawn_.clear();
  now_ = std::chrono::system_clock::now();
  texts_.clear();
  buttons_.clear();
  told_.clear();
  fitted_.clear();
  holder_ = -1;
  para_ = {};
  auto pass = [&] {
    // A new list, not a cleared one: the record may still be walking the list it took.
    hits_ = std::vector<hit>{};
    hover_ = false;
    body();
  };
  if (!dst.kept || whole || dst.w != drawnW_ || dst.h != drawnH_ || k != drawnK_ ||
      lastDrawn_.empty()) {
    pass_ = Pass::whole;
    pass();
  } else {
    pass_ = Pass::look;
    pass();
    // An op that differs from the last frame's at its place in the order, or that only one of
    // the two frames has, changes the pixels of both its boxes; no other pixel changes.
    std::vector<Drawn> damage;
    for (size_t i = 0; i < std::max(drawn_.size(), lastDrawn_.size()); i++) {
      bool now = i < drawn_.size(), was = i < lastDrawn_.size();
      if (now && was && drawn_[i] == lastDrawn_[i]) continue;
      if (now) damage.push_back(drawn_[i]);
      if (was) damage.push_back(lastDrawn_[i]);
    }
    dst.partial = true;
    dst.rows.clear();
    // The boxes go in clusters of rows, each redrawn under one rectangle: a clip of several
    // rectangles sends Cairo's glyphs down another path, which may place them a pixel apart.
    std::sort(damage.begin(), damage.end(),
              [](const Drawn& a, const Drawn& b) { return a.y0 < b.y0; });
    std::vector<Drawn> clusters;
    for (const Drawn& d : damage) {
      if (!clusters.empty() && d.y0 <= clusters.back().y1 + 16) {
        Drawn& c = clusters.back();
        c.x0 = std::min(c.x0, d.x0), c.x1 = std::max(c.x1, d.x1), c.y1 = std::max(c.y1, d.y1);
      } else {
        clusters.push_back(d);
      }
    }
    pass_ = Pass::clipped;
    for (const Drawn& c : clusters) {
      cairo_save(dst.cr);
      cairo_new_path(dst.cr);
      cairo_rectangle(dst.cr, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
      cairo_clip(dst.cr);
      pass();
      cairo_restore(dst.cr);
      dst.rows.emplace_back(c.y0, c.y1);
    }
  }
  noteOverflows();
  pass_ = Pass::whole;
  flip_ = false;
  target_ = on_ = nullptr;
  lastDrawn_.swap(drawn_);
  drawnW_ = dst.w;
  drawnH_ = dst.h;
  drawnK_ = k;
}

std::pair<int, int> Painter::cursor() const {
  double x = static_cast<double>(cursorX_) / k;
  if (flip_ && cursorX_ >= 0) x = width_ - x;
  return {static_cast<int>(x), static_cast<int>(static_cast<double>(cursorY_) / k)};
}

rect Painter::onFrame(const rect& r) const {
  if (!rightToLeft) return r;
  int w = static_cast<int>(std::lround(width_));
  return rect{w - r.maxX, r.minY, w - r.minX, r.maxY};
}

void Painter::area(hit h) {
  if (tellsNow() && !h.label.empty()) {
    access::Node n;
    n.kind = h.kind;
    if (n.kind == access::Kind::button && holder_ >= 0 &&
        told_[static_cast<size_t>(holder_)].kind == access::Kind::list)
      n.kind = access::Kind::listItem;
    n.name = whole(h.label);
    n.key = h.key.empty() ? n.name : h.key;
    n.description = h.note;
    n.states = (h.focusable ? uint32_t{access::focusable} : 0u) |
               (h.checked ? uint32_t{access::checked} : 0u);
    n.hit = static_cast<int64_t>(hits_.size());
    tell(std::move(n), h.r.minX, h.r.minY, h.r.maxX - h.r.minX, h.r.maxY - h.r.minY);
  }
  if (flip_) h.r = onFrame(h.r);
  hits_.push_back(std::move(h));
}

int Painter::tell(access::Node n, double x, double y, double w, double h) {
  if (!tellsNow()) return -1;
  x = mirrorX(x, w);
  n.box = access::Box{static_cast<int>(std::floor(x * k)), static_cast<int>(std::floor(y * k)),
                      static_cast<int>(std::ceil(w * k)), static_cast<int>(std::ceil(h * k))};
  if (n.parent < 0) n.parent = holder_;
  told_.push_back(std::move(n));
  return static_cast<int>(told_.size()) - 1;
}

bool Painter::noteOp(uint64_t hash, double x0, double y0, double x1, double y1) {
  if (on_ != target_ || pass_ == Pass::clipped) return false;
  // Anti-aliasing reaches into the pixel past an edge; one more is kept for rounding. Far
  // outside the frame (a bar whose step runs far past its count) is as good as the frame's edge.
  auto near = [](double v) { return !(v > -1e6) ? -1e6 : std::min(v, 1e6); };
  drawn_.push_back(Drawn{
      hash, static_cast<int>(std::floor(near(x0))) - 2, static_cast<int>(std::floor(near(y0))) - 2,
      static_cast<int>(std::ceil(near(x1))) + 2, static_cast<int>(std::ceil(near(y1))) + 2});
  return pass_ == Pass::look;
}

void Painter::custom(OpHash what, double x0, double y0, double x1, double y1,
                     const std::function<void(cairo_t*)>& paint) {
  // Mirrored, the drawing moves with its box but keeps its own shape, as a tick or an arrow
  // in a picture does.
  double shift = 0;
  if (flip_) {
    double w = width_ * k;
    shift = (w - x1) - x0;
    std::tie(x0, x1) = std::pair{w - x1, w - x0};
  }
  if (noteOp(what.num(k).num(shift).h, x0, y0, x1, y1)) return;
  cairo_t* cr = on_->cr;
  cairo_save(cr);
  cairo_translate(cr, shift, 0);
  paint(cr);
  cairo_restore(cr);
}

void Painter::fill(Colour c) {
  if (noteOp(OpHash('P').colour(c).h, 0, 0, on_->w, on_->h)) return;
  cairo_set_source_rgba(on_->cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, 1);
  cairo_paint(on_->cr);
}

void Painter::block(double x, double y, double w, double h, Colour c) {
  x = mirrorX(x, w);
  if (noteOp(OpHash('R').num(x).num(y).num(w).num(h).num(k).colour(c).h, x * k, y * k, (x + w) * k,
             (y + h) * k))
    return;
  cairo_t* cr = on_->cr;
  cairo_new_path(cr);
  cairo_rectangle(cr, static_cast<float>(x * k), static_cast<float>(y * k),
                  static_cast<float>(w * k), static_cast<float>(h * k));
  setColour(cr, c);
  cairo_fill(cr);
}

// The two rectangles and four corner circles go into one path filled once: the union is the
// same shape, and its anti-aliased edges are not painted twice where the pieces meet.
void Painter::round(double x, double y, double w, double h, double r, Colour c) {
  x = mirrorX(x, w);
  if (noteOp(OpHash('O').num(x).num(y).num(w).num(h).num(r).num(k).colour(c).h, x * k, y * k,
             (x + w) * k, (y + h) * k))
    return;
  double d = std::min({r, h / 2, w / 2});
  cairo_t* cr = on_->cr;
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

void Painter::outlined(double x, double y, double w, double h, double r) {
  if (!outline.a) return;
  x = mirrorX(x, w);
  Straight straight(*this);
  double lw = 1.5;
  custom(OpHash('L').num(x).num(y).num(w).num(h).num(r).colour(outline), (x - 1) * k, (y - 1) * k,
         (x + w + 1) * k, (y + h + 1) * k, [&](cairo_t* cr) {
           double d = std::min({r, h / 2, w / 2});
           double x0 = (x + lw / 2) * k, y0 = (y + lw / 2) * k, x1 = (x + w - lw / 2) * k,
                  y1 = (y + h - lw / 2) * k, rad = std::max(0.0, d - lw / 2) * k;
           cairo_new_path(cr);
           cairo_arc(cr, x1 - rad, y0 + rad, rad, -std::numbers::pi / 2, 0);
           cairo_arc(cr, x1 - rad, y1 - rad, rad, 0, std::numbers::pi / 2);
           cairo_arc(cr, x0 + rad, y1 - rad, rad, std::numbers::pi / 2, std::numbers::pi);
           cairo_arc(cr, x0 + rad, y0 + rad, rad, std::numbers::pi, 3 * std::numbers::pi / 2);
           cairo_close_path(cr);
           cairo_set_line_width(cr, lw * k);
           setColour(cr, outline);
           cairo_stroke(cr);
         });
}

void Painter::dot(double x, double y, Colour c) {
  x = mirrorX(x, 0);
  if (noteOp(OpHash('D').num(x).num(y).num(k).colour(c).h, (x - 5) * k, (y - 5) * k, (x + 5) * k,
             (y + 5) * k))
    return;
  cairo_t* cr = on_->cr;
  cairo_new_path(cr);
  cairo_arc(cr, x * k, y * k, 5 * k, 0, 2 * std::numbers::pi);
  setColour(cr, c);
  cairo_fill(cr);
}

void Painter::text(const std::string& s, double x, double y, double size, int kind, Colour c) {
  textAs(s, x, y, size, kind, c, access::Kind::text, 0);
}

void Painter::heading(const std::string& s, double x, double y, double size, Colour c, int level) {
  textAs(s, x, y, size, bold, c, access::Kind::heading, level);
}

void Painter::textAs(const std::string& s, double x, double y, double size, int kind, Colour c,
                     access::Kind as, int level) {
  if (s.empty()) return;
  Face& f = face(size, kind);
  ui::Glyphs g = ui::shape(f, s);
  double w = static_cast<double>(ui::advance(g)) / hbUnit / k;
  if (noting_ && tellsNow()) {
    // The lines of a wrapped paragraph, one under the other in one style, are one text.
    if (as == access::Kind::text && para_.at >= 0 &&
        para_.at == static_cast<int>(told_.size()) - 1 && para_.x == x && para_.size == size &&
        para_.kind == kind && y - para_.y > size && y - para_.y <= 1.7 * size &&
        told_.back().parent == holder_) {
      access::Node& p = told_.back();
      p.name += " " + whole(s);
      int right = static_cast<int>(std::ceil((mirrorX(x, w) + w) * k));
      int left = std::min(p.box.x, static_cast<int>(std::floor(mirrorX(x, w) * k)));
      p.box.w = std::max(p.box.x + p.box.w, right) - left;
      p.box.x = left;
      p.box.h = static_cast<int>(std::ceil((y + 1.25 * size) * k)) - p.box.y;
      para_.y = y;
    } else {
      // A text keeps its identity by its place in the layout while what it says changes (the
      // clock under the bar).
      access::Node n;
      n.kind = as;
      n.level = level;
      n.name = whole(s);
      n.key = std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
      int at = tell(std::move(n), x, y, w, 1.25 * size);
      para_ = as == access::Kind::text ? Para{at, x, y, size, kind} : Para{};
    }
  }
  if (flip_) x = width_ - x - w;
  // The first pass of a frame notes where its texts went; a line's box is from its ascent to
  // its descent, so that lines set close under one another do not count as overlapping.
  if (noting_ && on_ == target_ && pass_ != Pass::clipped)
    texts_.push_back(Placed{x, y + 0.1 * size, x + w, y + 1.15 * size, s});
  glyphs(f, g.all(), x * k, y * k, c);
}

void Painter::glyphs(Face& f, const std::vector<GlyphAt>& g, double x0, double y0, Colour c) {
  ui::placeGlyphs(f, g, x0, y0);
  if (g.empty()) return;
  if (on_ == target_ && pass_ != Pass::clipped) {
    // The box is the glyphs' ink as Cairo measures it from their outlines, from the first
    // glyph's origin; hinting may still move an edge by a pixel, which noteOp's margin takes in.
    Ink ink = ui::placedInk(f);
    OpHash h('G');
    h.mix(reinterpret_cast<uintptr_t>(f.scaled.get())).colour(c);
    h.bytes(
        {reinterpret_cast<const char*>(f.glyphs.data()), f.glyphs.size() * sizeof(cairo_glyph_t)});
    h.bytes({reinterpret_cast<const char*>(f.glyphFonts.data()),
             f.glyphFonts.size() * sizeof(uint32_t)});
    if (noteOp(h.h, ink.left, ink.top, ink.right, ink.bottom)) return;
  }
  setColour(on_->cr, c);
  ui::showPlaced(on_->cr, f);
}

double Painter::width(const std::string& s, double size, int kind) {
  return ui::textWidth(face(size, kind), k, s);
}

std::vector<std::string> Painter::wrap(const std::string& s, double size, int kind, double w) {
  return ui::wrapText(face(size, kind), k, s, w);
}

std::string Painter::fit(const std::string& s, double size, int kind, double w) {
  // A short text's glyphs are kept by its face, and measuring them is quicker than a lookup
  // here; a long one (a compiler's command) would be shaped anew each time.
  constexpr size_t keptCuts = 256, shortText = 160;
  if (s.size() <= shortText) {
    std::string cut = ui::fitText(face(size, kind), k, s, w);
    if (telling && cut != s) fitted_[cut] = s;
    return cut;
  }
  std::string key = s;
  for (double v : {size, static_cast<double>(kind), w, k})
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
  auto it = cuts_.find(key);
  if (it == cuts_.end()) {
    if (cuts_.size() >= keptCuts) cuts_.clear();
    it = cuts_.emplace(std::move(key), ui::fitText(face(size, kind), k, s, w)).first;
  }
  const std::string& cut = it->second;
  if (telling && cut != s) fitted_[cut] = s;
  return cut;
}

void Painter::button(double x, double y, double w, double h, const std::string& label, Role role,
                     bool on, action fn, const Told& told) {
  if (tellsNow() && !label.empty()) {
    access::Node n;
    n.kind = told.kind;
    if (n.kind == access::Kind::button && holder_ >= 0 &&
        told_[static_cast<size_t>(holder_)].kind == access::Kind::list)
      n.kind = access::Kind::listItem;
    n.name = told.name.empty() ? whole(label) : told.name;
    n.key = told.key.empty() ? n.name : told.key;
    n.description = told.description;
    n.states = access::focusable | (on ? 0u : uint32_t{access::disabled}) |
               (told.checked ? uint32_t{access::checked} : 0u);
    n.hit = on ? static_cast<int64_t>(hits_.size()) : -1;
    tell(std::move(n), x, y, w, h);
  }
  x = mirrorX(x, w);
  Straight straight(*this);
  bool primary = role == Role::primary;
  if (noting_ && on_ == target_ && pass_ != Pass::clipped && !label.empty())
    buttons_.push_back(Placed{x, y, x + w, y + h, label,
                              width(label, h >= 50 ? 18 : 15, primary ? bold : regular)});
  bool wasNoting = std::exchange(noting_, false);
  Colour fill = primary ? accent : edge;
  Colour fg = primary ? onAccent : onEdge;
  rect area = box(x, y, w, h);
  if (!on) {
    fill = panel;
    fg = offInk;
  } else if (auto [cx, cy] = cursor(); area.contains(cx, cy)) {
    hover_ = true;
    fill = ui::lighten(fill, 24);
  }
  if (stampButtons_) {
    stampButton(x, y, w, h, label, primary, fill, fg);
  } else {
    paintButton(x, y, w, h, label, primary, fill, fg);
  }
  noting_ = wasNoting;
  if (on) hits_.push_back(hit{area, std::move(fn), label, role});
}

void Painter::noteOverflows() {
  overflows_.clear();
  auto meet = [](const Placed& a, const Placed& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
  };
  auto quoted = [](const std::string& s) { return "\u201c" + s + "\u201d"; };
  for (const Placed& b : buttons_)
    if (b.need > b.x1 - b.x0 - 8)
      overflows_.push_back(quoted(b.text) + " is wider than its button");
  for (size_t i = 0; i < texts_.size(); i++) {
    const Placed& t = texts_[i];
    if (t.x0 < 0 || t.x1 > width_) overflows_.push_back(quoted(t.text) + " runs past the edge");
    for (const Placed& b : buttons_)
      if (meet(t, b)) overflows_.push_back(quoted(t.text) + " runs into " + quoted(b.text));
    for (size_t j = i + 1; j < texts_.size(); j++)
      if (meet(t, texts_[j]))
        overflows_.push_back(quoted(t.text) + " runs into " + quoted(texts_[j].text));
  }
  for (size_t i = 0; i < buttons_.size(); i++)
    for (size_t j = i + 1; j < buttons_.size(); j++)
      if (meet(buttons_[i], buttons_[j]))
        overflows_.push_back(quoted(buttons_[i].text) + " runs into " + quoted(buttons_[j].text));
}

double Painter::buttonWidth(std::initializer_list<std::string_view> labels, double h, Role role,
                            double least) {
  double size = h >= 50 ? 18 : 15;
  int kind = role == Role::primary ? bold : regular;
  // A label fits a button while 7 units stay free at each side, as the layout's own English
  // labels have at least; a button that grows leaves 12 at each side.
  double w = least;
  for (std::string_view l : labels)
    if (double lw = width(std::string(l), size, kind); lw + 14 > least) w = std::max(w, lw + 24);
  return std::ceil(w);
}

void Painter::paintButton(double x, double y, double w, double h, const std::string& label,
                          bool primary, Colour fill, Colour fg) {
  round(x, y, w, h, 8, fill);
  outlined(x, y, w, h, 8);
  double size = h >= 50 ? 18 : 15;
  int kind = primary ? bold : regular;
  if (!label.empty() && label.find('\n') == std::string::npos) {
    // Measured and drawn from one shaping of the label.
    Face& f = face(size, kind);
    ui::Glyphs g = ui::shape(f, label);
    double tw = static_cast<double>(ui::advance(g)) / hbUnit / k;
    glyphs(f, g.all(), (x + (w - tw) / 2) * k, (y + (h - 1.25 * size) / 2) * k, fg);
  } else {
    text(label, x + (w - width(label, size, kind)) / 2, y + (h - 1.25 * size) / 2, size, kind, fg);
  }
}

// A button on the plain background, copied from its picture. The picture is the button drawn
// by the same calls onto the background, moved by whole device pixels only, so every pixel
// comes out as drawing it in place would make it.
void Painter::stampButton(double x, double y, double w, double h, const std::string& label,
                          bool primary, Colour fill, Colour fg) {
  double x0 = std::floor(x * k), y0 = std::floor(y * k);
  int pw = static_cast<int>(std::ceil((x + w) * k) - x0),
      ph = static_cast<int>(std::ceil((y + h) * k) - y0);
  std::string key = stampKey('B', label, {primary ? 1.0 : 0.0, x * k - x0, y * k - y0, w, h, k},
                             {fill, fg, outline});
  copyStamp(key, x0, y0, pw, ph, bg, [&] {
    paintButton(x, y, w, h, label, primary, fill, fg);
    return true;
  });
}

void Painter::lines(const std::vector<std::string>& ls, double x, double y, double w, double lineH,
                    double size, int kind, Colour fg, Colour under, double fitW,
                    const std::string& name) {
  if (tellsNow()) {
    access::Node n;
    n.kind = access::Kind::textArea;
    n.name = name;
    n.key = name;
    for (const std::string& l : ls) n.text += l + "\n";
    tell(std::move(n), x, y, w, lineH * static_cast<double>(ls.size()));
  }
  // A line keeps its picture while it moves up the panel: a new line costs one drawing. After
  // a line drawn in place, whose ink may reach into the next, the rest are too.
  x = mirrorX(x, w);
  Straight straight(*this);
  bool wasNoting = std::exchange(noting_, false);
  bool inPlace = false;
  for (size_t i = 0; i < ls.size(); i++) {
    double ly = y + lineH * static_cast<double>(i);
    if (inPlace) {
      text(fit(ls[i], size, kind, fitW), x, ly, size, kind, fg);
    } else {
      inPlace = !stampText(ls[i], x, ly, w, lineH, size, kind, fg, under, fitW);
    }
  }
  noting_ = wasNoting;
}

bool Painter::stampText(const std::string& s, double x, double y, double w, double h, double size,
                        int kind, Colour fg, Colour under, double fitW) {
  // Only a box whose sides fall on whole device pixels. Its top and bottom may not (rows of
  // 16.5 units at scale 1): the picture then takes in the rows it shares with its neighbours,
  // which hold only the background, since a line is copied only while its ink stays a pixel
  // inside its box. The glyphs sit at the same fraction of a pixel in the picture as in place.
  auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
  if (!stampsAllowed || !whole(x * k) || !whole((x + w) * k)) {
    text(fit(s, size, kind, fitW), x, y, size, kind, fg);
    return false;
  }
  double x0 = std::round(x * k), y0 = std::floor(y * k + 1e-9);
  int pw = static_cast<int>(std::round((x + w) * k) - x0);
  int ph = static_cast<int>(std::ceil((y + h) * k - 1e-9) - y0);
  // The fraction of a pixel at which the line sits is part of its picture.
  std::string key =
      stampKey('T', s, {size, static_cast<double>(kind), w, h, fitW, k, y * k - y0}, {fg, under});
  return copyStamp(key, x0, y0, pw, ph, under, [&] {
    std::string t = fit(s, size, kind, fitW);
    if (t.empty()) return true;
    // Painted on the frame itself when its picture cannot be copied: noted like any glyphs.
    Face& f = face(size, kind);
    glyphs(f, ui::shape(f, t).all(), x * k, y * k, fg);
    // A glyph whose ink leaves the box (a mark above a capital, say) cannot be copied: the
    // copy would cut it off where drawing in place lets it reach the neighbour.
    // The ink is measured from outlines that hinting may still move by a pixel.
    Ink ink = ui::placedInk(f);
    return std::floor(ink.left) - 1 >= x0 && std::floor(ink.top) - 1 >= y0 &&
           std::ceil(ink.right) + 1 <= x0 + pw && std::ceil(ink.bottom) + 1 <= y0 + ph;
  });
}

bool Painter::copyStamp(std::string& key, double x0, double y0, int pw, int ph, Colour under,
                        const std::function<bool()>& paint) {
  auto it = stamps_.find(key);
  if (it == stamps_.end()) {
    std::shared_ptr<cairo_surface_t> pic(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph),
                                         CairoFree{});
    CairoPtr cr(cairo_create(pic.get()));
    setColour(cr.get(), under);
    cairo_paint(cr.get());
    cairo_translate(cr.get(), -x0, -y0);
    Image into{pic.get(), cr.get(), pw, ph};
    Image* was = on_;
    on_ = &into;
    bool fits = paint();
    on_ = was;
    bool ok = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
    cr.reset();
    if (!ok) {
      paint();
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
    while (!stamps_.empty() && (stampBytes_ + bytes > budget || stamps_.size() >= 512)) {
      auto oldest = std::min_element(
          stamps_.begin(), stamps_.end(),
          [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
      stampBytes_ -= oldest->second.bytes;
      stamps_.erase(oldest);
    }
    it = stamps_.emplace(std::move(key), Stamp{std::move(pic), bytes, 0}).first;
    stampBytes_ += bytes;
  }
  it->second.used = frames_;
  if (!it->second.picture) {
    paint();
    return false;
  }
  if (noteOp(OpHash('S').bytes(it->first).num(x0).num(y0).h, x0, y0, x0 + pw, y0 + ph)) return true;
  cairo_t* cr = on_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, it->second.picture.get(), x0, y0);
  cairo_new_path(cr);
  cairo_rectangle(cr, x0, y0, pw, ph);
  cairo_fill(cr);
  cairo_restore(cr);
  return true;
}

void Painter::card(double y, double h, const std::string& label) {
  round(36, y, 828, h, 10, panel);
  outlined(36, y, 828, h, 10);
  textAs(label, 56, y + 16, 12, bold, dim, access::Kind::heading, 3);
}

void Painter::ring(const rect& r) {
  Straight straight(*this);
  double x = (r.minX - 1) * k, y = (r.minY - 1) * k, w = (r.maxX - r.minX + 2) * k,
         h = (r.maxY - r.minY + 2) * k, rad = 9 * k;
  custom(OpHash('F').num(x).num(y).num(w).num(h).colour(accent), x - k, y - k, x + w + k, y + h + k,
         [&](cairo_t* cr) {
           cairo_new_path(cr);
           cairo_arc(cr, x + w - rad, y + rad, rad, -std::numbers::pi / 2, 0);
           cairo_arc(cr, x + w - rad, y + h - rad, rad, 0, std::numbers::pi / 2);
           cairo_arc(cr, x + rad, y + h - rad, rad, std::numbers::pi / 2, std::numbers::pi);
           cairo_arc(cr, x + rad, y + rad, rad, std::numbers::pi, 3 * std::numbers::pi / 2);
           cairo_close_path(cr);
           cairo_set_line_width(cr, 2 * k);
           cairo_set_source_rgba(cr, accent.r / 255.0, accent.g / 255.0, accent.b / 255.0, 1);
           cairo_stroke(cr);
         });
}

}  // namespace brasken
