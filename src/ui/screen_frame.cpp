// The frame every screen shares (background, header, header buttons, message line) and the
// start screen.
#include <cairo.h>

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "app/settings.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "ui/draw.h"

void App::Draw(Image& dst) {
  target = &dst;
  drawn.clear();
  drawnAt = std::chrono::system_clock::now();
  // Held over both passes, so that what the first notes is what the second draws.
  std::lock_guard lock(mu);
  if (!dst.kept || !shots.empty() || dst.w != drawnW || dst.h != drawnH || k != drawnK ||
      lastDrawn.empty()) {
    pass = Pass::whole;
    drawFrame(dst);
  } else {
    pass = Pass::look;
    drawFrame(dst);
    // An op that differs from the last frame's at its place in the order, or that only one of
    // the two frames has, changes the pixels of both its boxes; no other pixel changes.
    std::vector<Drawn> damage;
    for (size_t i = 0; i < std::max(drawn.size(), lastDrawn.size()); i++) {
      bool now = i < drawn.size(), was = i < lastDrawn.size();
      if (now && was && drawn[i] == lastDrawn[i]) continue;
      if (now) damage.push_back(drawn[i]);
      if (was) damage.push_back(lastDrawn[i]);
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
    pass = Pass::clipped;
    for (const Drawn& c : clusters) {
      cairo_save(dst.cr);
      cairo_new_path(dst.cr);
      cairo_rectangle(dst.cr, c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
      cairo_clip(dst.cr);
      drawFrame(dst);
      cairo_restore(dst.cr);
      dst.rows.emplace_back(c.y0, c.y1);
    }
  }
  pass = Pass::whole;
  target = nullptr;
  lastDrawn.swap(drawn);
  drawnW = dst.w;
  drawnH = dst.h;
  drawnK = k;
}

void App::drawFrame(Image& dst) {
  // A new list, not a cleared one: Update may still be walking the list it took as hits.
  nextHits = std::vector<hit>{};
  hover = false;

  if (!noteOp(dst, OpHash('P').colour(bg).h, 0, 0, dst.w, dst.h)) {
    cairo_set_source_rgba(dst.cr, bg.r / 255.0, bg.g / 255.0, bg.b / 255.0, 1);
    cairo_paint(dst.cr);
  }

  rect(dst, 0, 0, 900, 96, rgb(0x0b0e14));
  rect(dst, 0, 92, 900, 4, accent);
  text(dst, m.Title.empty() ? "quenby braskens" : m.Title, 36, 20, 28, bold, ink);
  text(dst, "Recompiled for your computer, from your own copy of the game", 36, 58, 15, regular,
       dim);
  text(dst, version, 864 - width(version, 13, mono), 26, 13, mono, dim);

  {
    // Draw holds mu over everything a background task may change mid-frame: the release
    // fields, the build's progress and the screen.
    if (!newTag.empty()) {
      std::string label = newTag + " is out: download";
      double tw = width(label, 15, regular);
      button(dst, 864 - (tw + 32), 50, tw + 32, 30, label, false, true, [url = newURL] {
        // The address comes from the network: only a web page goes to the system's
        // handler, never a file or another kind of address.
        if (isWebAddress(url)) open(url);
      });
    }
    if (games && scr != scPick && scr != scWork)
      button(dst, 734, 50, 130, 30, "All games", false, true, [this] { toPicker(); });
    switch (scr) {
      case scStart: drawStart(dst); break;
      case scWork: drawWork(dst); break;
      case scDone: drawDone(dst); break;
      case scFail: drawFail(dst); break;
      case scChoose: drawChoose(dst); break;
      case scPick: drawPick(dst); break;
    }
  }

  drawRing(dst);
  if (!msg.empty()) text(dst, fit(msg, 14, regular, 828), 36, 548, 14, regular, warn);
  if (!shots.empty() && frame % 8 == 7) saveShot(dst);
}

void App::drawStart(Image& dst) {
  card(dst, 120, 120, "YOUR GAME");
  if (m.isGame(st.Game)) {
    dot(dst, 62, 167, good);
    text(dst, found, 76, 156, 17, bold, ink);
    text(dst, fit(st.Game, 13, mono, 600), 56, 190, 13, mono, dim);
  } else {
    dot(dst, 62, 167, warn);
    text(dst, m.Game.Name + " was not found yet", 76, 156, 17, bold, ink);
    text(dst, "Choose the folder it is installed in: the one with " + m.filesText() + ".", 56, 190,
         14, regular, dim);
  }
  button(dst, 674, 162, 170, 40, "Choose folder\u2026", false, true, [this] { chooseGame(); });

  card(dst, 256, 100, "WHERE TO BUILD IT");
  text(dst, fit(repoDir(), 13, mono, 600), 56, 296, 13, mono, ink);
  text(dst, "The build stays here; your game folder is not changed.", 56, 320, 14, regular, dim);
  button(dst, 674, 288, 170, 40, "Change\u2026", false, true, [this] { chooseRoot(); });

  std::vector<std::string> note = wrap(perOS(m.Note, osKey), 15, regular, 828);
  for (size_t i = 0; i < note.size(); i++)
    text(dst, note[i], 36, 376 + 22 * static_cast<double>(i), 15, regular, dim);

  text(dst, "Nothing from the game is downloaded or shared.", 36, 506, 13, regular, dim);

  // The folder is tested again rather than remembered: the disk may change under the screen.
  bool ready = m.isGame(st.Game);
  if (!m.Choices.empty()) {
    button(dst, 634, 478, 230, 54, "Choose what to build", true, ready,
           [this] { setScreen(scChoose); });
  } else {
    button(dst, 634, 478, 230, 54, "Build my brasken", true, ready, [this] { build(); });
  }
}
