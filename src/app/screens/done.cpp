// The ready screen: one Play button per launcher, shortcuts, the build folder and a rebuild.
#include "app/app.h"
#include "base/i18n.h"
#include "base/text.h"
#include "platform/os.h"

namespace brasken {

namespace app {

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
  if (text::endsWith(n, ext)) n.resize(n.size() - ext.size());
  if (text::endsWith(n, "(brasken)")) n.resize(n.size() - 9);
  return i18n::tr("Play {name}", {{"name", text::trimSpace(n)}});
}

}  // namespace app

void App::drawDone(Painter& p) {
  p.heading(i18n::tr("Ready to play"), 36, 120, 24, ink, 2);
  p.text(p.fit(i18n::tr("Built in {folder}", {{"folder", repoDir()}}), 14, regular, 828), 36, 156,
         14, regular, dim);

  // The column of buttons keeps the right edge, one width for all; the Play buttons take what
  // is left of the row.
  std::string shortcuts = i18n::tr("Add shortcuts to the desktop"),
              folder = i18n::tr("Open the build folder");
  // A saved build from another commit than this one is out of date.
  bool stale = !st.Built.empty() && st.Built != commit;
  std::string again = stale ? i18n::tr("Update to this version") : i18n::tr("Rebuild");
  double cw = p.buttonWidth({shortcuts, folder, again}, 42, Role::plain, 250);
  double playW = std::min(420.0, 864 - cw - 24 - 36);
  for (size_t i = 0; i < launchers.size(); i++) {
    const std::string& l = launchers[i];
    p.button(36, 196 + 72 * static_cast<double>(i), playW, 58,
             p.fit(app::playLabel(l), 18, bold, playW - 36), Role::primary, true,
             [this, l] { play(l); }, {.key = l});
  }

  p.button(864 - cw, 196, cw, 42, shortcuts, Role::plain, true, [this] { desktop(); });
  p.button(864 - cw, 250, cw, 42, folder, Role::plain, true, [this] { desktop::open(repoDir()); });
  p.button(864 - cw, 304, cw, 42, again, Role::plain, true, [this] { setScreen(scStart); },
           {.key = "again"});

  p.text(i18n::tr("In the game: F11 is fullscreen, F12 changes the scaling."), 36, 506, 14, regular,
         dim);
}

}  // namespace brasken
