// The failure screen: the reason, the tail of the output, the log, and another try.
#include <algorithm>

#include "app/app.h"
#include "base/i18n.h"

namespace brasken {

void App::drawFail(Painter& p) {
  p.text(i18n::tr("The build stopped"), 36, 120, 24, bold, bad);

  double y = 160;
  for (const std::string& l : p.wrap(progress.reason, 16, regular, 828)) {
    p.text(l, 36, y, 16, regular, ink);
    y += 24;
  }

  double top = std::max(220.0, y + 8);
  p.round(36, top, 828, 506 - top, 8, logPanel);
  const std::vector<std::string>& tail = progress.showing;
  for (size_t i = 0; i < tail.size(); i++) {
    double ty = top + 12 + 16.5 * static_cast<double>(i);
    if (ty >= 490) break;
    p.text(p.fit(tail[i], 12, mono, 796), 52, ty, 12, mono, dim);
  }

  p.button(36, 518, 160, 40, i18n::tr("Back"), Role::back, true, [this] { setScreen(scStart); });
  p.button(208, 518, 160, 40, i18n::tr("Open the log"), Role::plain, !logPath.empty(),
           [path = logPath] { desktop::open(path); });
  p.button(664, 518, 200, 40, i18n::tr("Try again"), Role::primary, true, [this] { build(); });
}

}  // namespace brasken
