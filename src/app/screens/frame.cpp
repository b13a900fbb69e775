// The frame every screen shares: background, header, header buttons, the screen's body, the
// focus ring and the message line.
#include <cairo.h>

#include "app/app.h"
#include "app/settings.h"
#include "base/i18n.h"
#include "base/text.h"
#include "platform/desktop.h"

namespace brasken {

void App::Draw(Image& dst) {
  // The build's progress is the session's, copied once so that the whole frame shows one moment.
  session.copy(progress);
  paint.accent = ui::accentFor(accent);
  paint.rightToLeft = i18n::rightToLeft();
  paint.setCursor(window::input().cursorX, window::input().cursorY);
  paint.telling = a11y.listening();
  paint.frame(dst, wholeFrames, [&] { drawFrame(paint); });
  if (paint.telling) {
    std::vector<access::Node>& told = paint.told();
    int64_t focused = focus.at(paint.hits());
    for (access::Node& n : told) {
      if (n.hit < 0 || n.hit != focused) continue;
      n.states |= access::focused;
      if (n.kind == access::Kind::listItem) n.states |= access::selected;
    }
    std::vector<std::string> say =
        announcer.heard(scr_, told, progress, std::chrono::steady_clock::now(), msg);
    a11y.update(std::move(told), scr_);
    // What one frame has to say is said at once: a live region keeps only its last words.
    if (!say.empty()) a11y.announce(text::joinText(say, "\n"));
  }
  if (scr_ == scPick) {
    rect r = paint.onFrame(picker.typing);
    window::setTextInputRect(static_cast<int>(r.minX * paint.k), static_cast<int>(r.minY * paint.k),
                             static_cast<int>((r.maxX - r.minX) * paint.k),
                             static_cast<int>((r.maxY - r.minY) * paint.k));
  }
}

void App::tellNow() {
  int w = static_cast<int>(LW * paint.k), h = static_cast<int>(LH * paint.k);
  SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  CairoPtr cr(cairo_create(s.get()));
  Image img{s.get(), cr.get(), w, h};
  Draw(img);
  // The window still shows the frame before this one.
  paint.forget();
  window::requestFrame();
}

void App::drawFrame(Painter& p) {
  p.fill(bg);
  p.block(0, 0, 900, 96, headerBand);
  p.block(0, 92, 900, 4, p.accent);
  p.heading(m.Title.empty() ? "quenby braskens" : m.Title, 36, 20, 28, ink, 1);
  p.text(i18n::tr("Recompiled for your computer, from your own copy of the game"), 36, 58, 15,
         regular, dim);
  p.text(version, 864 - p.width(version, 13, mono), 26, 13, mono, dim);

  if (!newTag.empty()) {
    std::string label = i18n::tr("{version} is out: download", {{"version", newTag}});
    double tw = p.width(label, 15, regular);
    p.button(864 - (tw + 32), 50, tw + 32, 30, label, Role::plain, true,
             [url = newURL] {
               // The address comes from the network: only a web page goes to the system's handler,
               // never a file or another kind of address.
               if (desktop::isWebAddress(url)) desktop::open(url);
             },
             {.key = "release", .kind = access::Kind::link});
  }
  if (games && scr_ != scPick && scr_ != scWork) {
    std::string label = i18n::tr("All games");
    double w = p.buttonWidth({label}, 30, Role::plain, 130);
    p.button(864 - w, 50, w, 30, label, Role::plain, true, [this] { toPicker(); });
  }
  switch (scr_) {
    case scStart: drawStart(p); break;
    case scWork: drawWork(p); break;
    case scDone: drawDone(p); break;
    case scFail: drawFail(p); break;
    case scChoose: drawChoose(p); break;
    case scPick: drawPick(p); break;
  }

  focus.draw(p);
  if (!msg.empty()) p.text(p.fit(msg, 14, regular, 828), 36, 548, 14, regular, warn);
}

}  // namespace brasken
