// The screens around a build: its progress, the ready screen with the Play buttons, and the
// failure screen. Drawn while Draw holds mu, so the build's fields hold still for the frame.
#include <algorithm>
#include <chrono>

#include "app/app.h"
#include "app/settings.h"
#include "base/text.h"
#include "platform/os.h"
#include "ui/draw.h"

namespace {

const Colour logPanel = rgb(0x0a0c11);

}  // namespace

void App::drawWork(Image& dst) {
  text(dst, "Building your brasken", 36, 120, 24, bold, ink);
  std::string line = steps > 0 ? strf("Step %lld of %lld:  %s", static_cast<long long>(step),
                                      static_cast<long long>(steps), stepText.c_str())
                               : stepText;
  text(dst, fit(line, 16, regular, 828), 36, 162, 16, regular, ink);

  round(dst, 36, 196, 828, 14, 7, panel);
  // No upper bound: a step past the count draws past the track, as the setup said.
  double fraction =
      steps <= 0 ? 0.02
                 : std::max(0.02, static_cast<double>(step - 1) / static_cast<double>(steps));
  // Held within what Cairo's fixed-point coordinates take (a few million pixels): a setup
  // that counts to 10^19 still gets a bar far past the track, not one Cairo cannot place.
  double bw = std::min(fraction * 828, 1e6);
  round(dst, 36, 196, bw, 14, 7, accent);
  round(dst, 36 + static_cast<double>(frame % 90) / 90 * bw, 196, std::min(60.0, bw), 14, 7,
        lighten(accent, 50));

  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(drawnAt - start);
  text(dst,
       duration(elapsed.count()) + " so far. The first build is long; you can leave it running.",
       36, 222, 14, regular, dim);

  if (details) {
    round(dst, 36, 256, 828, 250, 8, logPanel);
    size_t from = lines.size() > 14 ? lines.size() - 14 : 0;
    // A line keeps its picture while it moves up the panel: a new line costs one drawing.
    // After a line drawn in place, whose ink may reach into the next, the rest are too.
    bool inPlace = false;
    for (size_t i = from; i < lines.size(); i++) {
      double y = 268 + 16.5 * static_cast<double>(i - from);
      if (inPlace) {
        text(dst, fit(lines[i], 12, mono, 796), 52, y, 12, mono, dim);
      } else {
        inPlace = !stampText(dst, lines[i], 52, y, 804, 16.5, 12, mono, dim, logPanel, 796);
      }
    }
  }

  button(dst, 36, 518, 160, 40, details ? "Hide details" : "Show details", false, true,
         [this] { details = !details; });
  button(dst, 704, 518, 160, 40, "Cancel", false, true, [this] { cancel(); });
}

std::string playLabel(const std::string& p) {
  auto separates = [](char c) { return c == '/' || (windows && c == '\\'); };
  size_t cut = p.size();
  while (cut > 0 && !separates(p[cut - 1])) cut--;
  std::string n = p.substr(cut);

  std::string ext;
  for (size_t i = p.size(); i > 0 && !separates(p[i - 1]); i--) {
    if (p[i - 1] == '.') {
      ext = p.substr(i - 1);
      break;
    }
  }
  if (endsWith(n, ext)) n.resize(n.size() - ext.size());
  if (endsWith(n, "(brasken)")) n.resize(n.size() - 9);
  return "Play " + std::string(trimSpace(n));
}

void App::drawDone(Image& dst) {
  text(dst, "Ready to play", 36, 120, 24, bold, ink);
  text(dst, fit("Built in " + repoDir(), 14, regular, 828), 36, 156, 14, regular, dim);

  for (size_t i = 0; i < launchers.size(); i++) {
    const std::string& p = launchers[i];
    button(dst, 36, 196 + 72 * static_cast<double>(i), 420, 58, playLabel(p), true, true,
           [this, p] { play(p); });
  }

  button(dst, 614, 196, 250, 42, "Add shortcuts to the desktop", false, true,
         [this] { desktop(); });
  button(dst, 614, 250, 250, 42, "Open the build folder", false, true, [this] { open(repoDir()); });
  // A saved build from another commit than this executable's is out of date.
  bool stale = !st.Built.empty() && st.Built != commit;
  button(dst, 614, 304, 250, 42, stale ? "Update to this version" : "Rebuild", false, true,
         [this] { setScreen(scStart); });

  text(dst, "In the game: F11 is fullscreen, F12 changes the scaling.", 36, 506, 14, regular, dim);
}

void App::drawFail(Image& dst) {
  text(dst, "The build stopped", 36, 120, 24, bold, bad);

  double y = 160;
  for (const std::string& l : wrap(reason, 16, regular, 828)) {
    text(dst, l, 36, y, 16, regular, ink);
    y += 24;
  }

  // The newest lines that show something; the scan stops as soon as it has them, however
  // long the output.
  std::vector<std::string> tail;
  for (size_t i = lines.size(); i > 0 && tail.size() < 12; i--) {
    std::string_view l = lines[i - 1];
    while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
    if (trimSpace(l).empty()) continue;
    tail.emplace_back(l);
  }
  std::reverse(tail.begin(), tail.end());

  double top = std::max(220.0, y + 8);
  round(dst, 36, top, 828, 506 - top, 8, logPanel);
  for (size_t i = 0; i < tail.size(); i++) {
    double ty = top + 12 + 16.5 * static_cast<double>(i);
    if (ty >= 490) break;
    text(dst, fit(tail[i], 12, mono, 796), 52, ty, 12, mono, dim);
  }

  button(dst, 36, 518, 160, 40, "Back", false, true, [this] { setScreen(scStart); });
  button(dst, 208, 518, 160, 40, "Open the log", false, !logPath.empty(),
         [path = logPath] { open(path); });
  button(dst, 664, 518, 200, 40, "Try again", true, true, [this] { build(); });
}
