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
  p.text(i18n::tr("Ready to play"), 36, 120, 24, bold, ink);
  p.text(p.fit(i18n::tr("Built in {folder}", {{"folder", repoDir()}}), 14, regular, 828), 36, 156,
         14, regular, dim);

  for (size_t i = 0; i < launchers.size(); i++) {
    const std::string& l = launchers[i];
    p.button(36, 196 + 72 * static_cast<double>(i), 420, 58, app::playLabel(l), Role::primary, true,
             [this, l] { play(l); });
  }

  p.button(614, 196, 250, 42, i18n::tr("Add shortcuts to the desktop"), Role::plain, true,
           [this] { desktop(); });
  p.button(614, 250, 250, 42, i18n::tr("Open the build folder"), Role::plain, true,
           [this] { desktop::open(repoDir()); });
  // A saved build from another commit than this one is out of date.
  bool stale = !st.Built.empty() && st.Built != commit;
  p.button(614, 304, 250, 42, stale ? i18n::tr("Update to this version") : i18n::tr("Rebuild"),
           Role::plain, true, [this] { setScreen(scStart); });

  p.text(i18n::tr("In the game: F11 is fullscreen, F12 changes the scaling."), 36, 506, 14, regular,
         dim);
}

}  // namespace brasken
