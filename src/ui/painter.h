// The painter: every screen draws through it, in logical units that its scale k turns into
// device pixels, and registers its clickable areas with it. What makes frames cheap stays
// behind its calls, where no screen can forget it: the faces, pictures of buttons and lines
// that are copied while they stay the same, and the notes of what each frame drew, by which a
// frame on the window's kept target redraws only where it differs from the last one.
#pragma once

#include <bit>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/handles.h"
#include "platform/access.h"
#include "ui/fonts.h"
#include "ui/image.h"
#include "ui/palette.h"

namespace brasken {

using action = std::function<void()>;

// A box in whole logical units: minimum edges inside, maximum edges outside.
struct rect {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool contains(int x, int y) const { return minX <= x && x < maxX && minY <= y && y < maxY; }
};

// What a clickable area is to the keyboard: with nothing focused, Enter presses the screen's
// primary area (an accent-filled button) and Esc its back one.
enum class Role { plain, primary, back };

// A clickable area of a frame and what a click on it does.
struct hit {
  rect r;
  action fn;
  // What the keyboard needs: the label, the role, and for the picker's games their place in
  // the shown list.
  std::string label = {};
  Role role = Role::plain;
  int64_t tag = -1;
  bool focusable = true;  // a scroll bar is dragged, not focused
  // What the accessibility tree is told of it (an area with no label is told nothing): what it
  // is, whether it is ticked, the note under its label, and the key that keeps it the same node
  // while its label changes (the label when empty).
  access::Kind kind = access::Kind::button;
  bool checked = false;
  std::string note = {};
  std::string key = {};
};

// What the tree is told of a button besides its label: a key that keeps it the same node
// while its label changes, what it is when it is no push button (a link), its name where the
// label is cut short, and what a picture beside it says.
struct Told {
  std::string key = {};
  access::Kind kind = access::Kind::button;
  std::string name = {};
  std::string description = {};
  bool checked = false;  // a toggle button that holds
};

// A hash of what decides an op's pixels: its kind, numbers, colours and bytes.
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

class Painter {
 public:
  // Device pixels per logical unit.
  double k = 1;
  // The accent that primary buttons and the focus ring wear.
  Colour accent = defaultAccent;
  // Off: nothing is copied from a picture, everything is drawn in place (tests compare both).
  bool stampsAllowed = true;
  // A right-to-left layout: every box of the screens mirrors across the frame's middle and text
  // ends where it would start, while the screens keep writing one left-to-right layout. What
  // they register (areas) and ask (the cursor) is mirrored the same way; each text keeps its
  // own direction.
  bool rightToLeft = false;
  Fonts fonts;

  // Draws one frame on dst: body draws the whole frame through this painter. On a target that
  // still holds the last frame (dst.kept) body runs once to note what it draws, then again
  // clipped to where that differs from the last frame, and dst.rows names the rows that may
  // have changed; whole draws it whole all the same.
  void frame(Image& dst, bool whole, const std::function<void()>& body);
  // The frame's target while body runs.
  Image& target() { return *target_; }
  // The clock of the frame being drawn: every pass of one frame shows the same time.
  std::chrono::system_clock::time_point now() const { return now_; }

  // Where the cursor is, in device pixels of the target (-1 for outside), for hover.
  void setCursor(int x, int y) { cursorX_ = x, cursorY_ = y; }
  // The cursor in logical units of the layout, truncated toward zero.
  std::pair<int, int> cursor() const;
  // A box of the layout where the last frame showed it.
  rect onFrame(const rect& r) const;
  // The clickable areas of the frame drawn last, in the order they were registered.
  std::vector<hit>& hits() { return hits_; }
  // Whether an enabled button of the frame drawn last is under the cursor.
  bool hover() const { return hover_; }
  // Registers a clickable area that the calls below do not make themselves.
  void area(hit h);
  // The cursor is over something clickable that the calls below do not draw.
  void hovering() { hover_ = true; }

  // Shapes, in logical units.
  void fill(Colour c);
  void block(double x, double y, double w, double h, Colour c);
  void round(double x, double y, double w, double h, double r, Colour c);
  // The outline that a high-contrast look draws around a shape (a button, a box, a panel);
  // nothing in the usual look.
  void outlined(double x, double y, double w, double h, double r);
  void dot(double x, double y, Colour c);
  // Text with its line's top left at (x, y), a line 1.25 times the size high.
  void text(const std::string& s, double x, double y, double size, int kind, Colour c);
  double width(const std::string& s, double size, int kind);
  std::vector<std::string> wrap(const std::string& s, double size, int kind, double w);
  std::string fit(const std::string& s, double size, int kind, double w);
  // A button: its rectangle and label, lighter under the cursor, registered when on; a primary
  // one is filled with the accent.
  void button(double x, double y, double w, double h, const std::string& label, Role role, bool on,
              action fn, const Told& told = {});
  // The width a button h high needs for the widest of its labels, and at least least: labels
  // in another language run longer or shorter than the English ones a layout was drawn for.
  double buttonWidth(std::initializer_list<std::string_view> labels, double h, Role role,
                     double least);
  // A panel with its heading, the width of the content.
  void card(double y, double h, const std::string& label);
  // Lines of text fitted to fitW, top to bottom lineH apart from y, each in its box (x, y, w,
  // lineH) on the plain colour under. Lines that are not the launcher's own (a program's
  // output) start at the box's left edge in either direction, as a terminal shows them.
  // The tree is told them as a text area called name.
  void lines(const std::vector<std::string>& ls, double x, double y, double w, double lineH,
             double size, int kind, Colour fg, Colour under, double fitW, const std::string& name);
  // The focus ring: a 2-unit line just outside r (a registered area, as the frame shows it),
  // its corners following the buttons'.
  void ring(const rect& r);
  // Drawing with Cairo directly, for what the calls above do not draw: what is a hash of
  // everything that decides the pixels, and (x0, y0, x1, y1) the device-pixel box they stay in.
  // In a right-to-left layout the drawing moves to its mirrored box, keeping its shape.
  void custom(OpHash what, double x0, double y0, double x1, double y1,
              const std::function<void(cairo_t*)>& paint);

  // The accessibility tree: while telling is on, every call that draws something a user can
  // read or use also tells it, with its role, name, states and box; told() is what the frame
  // drawn last told. Off, nothing is told and it costs nothing.
  bool telling = false;
  const std::vector<access::Node>& told() const { return told_; }
  std::vector<access::Node>& told() { return told_; }
  // A heading: bold text, told as a heading of its level (1 for the window's, 2 a screen's).
  void heading(const std::string& s, double x, double y, double size, Colour c, int level);
  // Tells a node that the calls above do not tell themselves (a progress bar, an output
  // panel), with its box in the layout's units; its index in told(), for what it holds.
  int tell(access::Node n, double x, double y, double w, double h);
  // While it lives, the buttons and nodes told are held by a node told first: a list holds
  // its buttons as its items.
  class Holder {
   public:
    Holder(Painter& p, access::Node n, double x, double y, double w, double h)
        : p_(p), was_(p.holder_) {
      p.holder_ = p.tell(std::move(n), x, y, w, h);
    }
    ~Holder() { p_.holder_ = was_; }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

   private:
    Painter& p_;
    int was_;
  };
  // The frame's next frame is drawn whole: what the window shows is not what was drawn last
  // (a frame drawn elsewhere only to be told).
  void forget() { lastDrawn_.clear(); }

  // What the frame drawn last drew where it does not fit, one line each: a label wider than
  // its button, text past the frame's edge, into a button or over other text. A layout that
  // holds every language leaves it empty (a program's output lines are fitted, not noted).
  const std::vector<std::string>& overflows() const { return overflows_; }

  // How many pictures of buttons and lines are kept now.
  size_t pictures() const { return stamps_.size(); }

  // While it lives, what is drawn sits on the plain background: buttons are copied from
  // their pictures.
  class PlainGround {
   public:
    explicit PlainGround(Painter& p) : p_(p), was_(p.stampButtons_) {
      p.stampButtons_ = p.stampsAllowed;
    }
    ~PlainGround() { p_.stampButtons_ = was_; }
    PlainGround(const PlainGround&) = delete;
    PlainGround& operator=(const PlainGround&) = delete;

   private:
    Painter& p_;
    bool was_;
  };

 private:
  Face& face(double size, int kind) { return fonts.face(k * size, kind); }
  // The frame's x of a box of the layout at x, w wide.
  double mirrorX(double x, double w) const { return flip_ ? width_ - x - w : x; }
  // While it lives, coordinates are the frame's own: for the calls that the painter's calls
  // make with boxes they have mirrored already.
  class Straight {
   public:
    explicit Straight(Painter& p) : p_(p), was_(p.flip_) { p.flip_ = false; }
    ~Straight() { p_.flip_ = was_; }
    Straight(const Straight&) = delete;
    Straight& operator=(const Straight&) = delete;

   private:
    Painter& p_;
    bool was_;
  };
  // Shaped glyphs with the line's top left at the device point (x0, y0).
  void glyphs(Face& f, const std::vector<GlyphAt>& g, double x0, double y0, Colour c);
  void paintButton(double x, double y, double w, double h, const std::string& label, bool primary,
                   Colour fill, Colour fg);
  void stampButton(double x, double y, double w, double h, const std::string& label, bool primary,
                   Colour fill, Colour fg);
  // Text fitted to fitW in the box (x, y, w, h) on a plain colour, copied from its picture
  // while it stays the same. False when it was drawn in place instead (its ink may then reach
  // below the box, so what follows must be drawn in place too).
  bool stampText(const std::string& s, double x, double y, double w, double h, double size,
                 int kind, Colour fg, Colour under, double fitW);
  // Copies the picture kept under key to (x0, y0), painting it first (onto the colour under)
  // when there is none; paint says whether its picture may be copied. False when it was
  // painted in place.
  bool copyStamp(std::string& key, double x0, double y0, int pw, int ph, Colour under,
                 const std::function<bool()>& paint);
  // Notes an op drawn on the frame with its hash and device-pixel box; true when it is only to
  // be noted, not drawn.
  bool noteOp(uint64_t hash, double x0, double y0, double x1, double y1);

  Image* target_ = nullptr;
  Image* on_ = nullptr;  // what is drawn on now: the target, or a picture being made
  std::chrono::system_clock::time_point now_;
  int64_t frames_ = 0;
  int cursorX_ = -1, cursorY_ = -1;
  // The boxes of the frame's texts and buttons, in the frame's logical units, for overflows_.
  struct Placed {
    double x0, y0, x1, y1;
    std::string text;
    double need = 0;  // a button's: the width of its label
  };
  std::vector<Placed> texts_, buttons_;
  bool noting_ = true;  // off inside a button or the output panel: their text is their own
  std::vector<std::string> overflows_;
  // Notes what of the frame's texts and buttons does not fit.
  void noteOverflows();
  // Whether this pass of the frame tells the tree: once a frame, while telling is on.
  bool tellsNow() const { return telling && on_ == target_ && pass_ != Pass::clipped; }
  void textAs(const std::string& s, double x, double y, double size, int kind, Colour c,
              access::Kind as, int level);
  std::vector<access::Node> told_;
  int holder_ = -1;
  // The text told last, where the next line of its paragraph would join it.
  struct Para {
    int at = -1;
    double x = 0, y = 0, size = 0;
    int kind = 0;
  } para_;
  // The whole texts of what fit() cut short in this frame: the tree is told the whole text.
  std::unordered_map<std::string, std::string> fitted_;
  std::string whole(const std::string& s) const {
    auto it = fitted_.find(s);
    return it == fitted_.end() ? s : it->second;
  }
  // What fit() made of a long text at a size, face, width and scale: a line of output that is
  // drawn in place frame after frame (its ink reaches past its row) is shaped once, not in
  // every frame. Cleared when full.
  std::unordered_map<std::string, std::string> cuts_;
  bool flip_ = false;  // mirroring now: rightToLeft, while a frame is drawn
  double width_ = 0;   // the frame's width in logical units
  std::vector<hit> hits_;
  bool hover_ = false;

  // Pictures of buttons and lines, kept within a byte budget, the least recently used going
  // first.
  struct Stamp {
    std::shared_ptr<cairo_surface_t> picture;
    size_t bytes = 0;
    int64_t used = 0;
  };
  std::map<std::string, Stamp> stamps_;
  size_t stampBytes_ = 0;
  bool stampButtons_ = false;

  // What each frame draws on the target, op by op: a hash of everything that decides the op's
  // pixels, and the device-pixel box they stay in.
  struct Drawn {
    uint64_t hash;
    int x0, y0, x1, y1;
    bool operator==(const Drawn&) const = default;
  };
  std::vector<Drawn> drawn_, lastDrawn_;
  enum class Pass { whole, look, clipped } pass_ = Pass::whole;
  int drawnW_ = 0, drawnH_ = 0;
  double drawnK_ = 0;
};

}  // namespace brasken
