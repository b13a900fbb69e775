// The failure screen: the reason, the tail of the output, the log, and another try.
#include <algorithm>

#include "app/app.h"
#include "base/i18n.h"

namespace brasken {

void App::drawFail(Painter& p) {
  p.heading(i18n::tr("The build stopped"), 36, 120, 24, bad, 2);

  double y = 160;
  for (const std::string& l : p.wrap(progress.reason, 16, regular, 828)) {
    p.text(l, 36, y, 16, regular, ink);
    y += 24;
  }

  double top = std::max(220.0, y + 8);
  p.round(36, top, 828, 506 - top, 8, logPanel);
  // The setup's own lines, as many as the panel holds; they keep the panel's left edge in
  // either direction, as a terminal shows them.
  const std::vector<std::string>& tail = progress.showing;
  size_t fits = 0;
  while (fits < tail.size() && top + 12 + 16.5 * static_cast<double>(fits) < 490) fits++;
  p.lines(std::vector<std::string>(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(fits)), 52,
          top + 12, 804, 16.5, 12, mono, dim, logPanel, 796, i18n::tr("Output of the setup"));

  std::string back = i18n::tr("Back"), log = i18n::tr("Open the log"),
              again = i18n::tr("Try again");
  double backW = p.buttonWidth({back}, 40, Role::back, 160);
  double logW = p.buttonWidth({log}, 40, Role::plain, 160);
  double againW = p.buttonWidth({again}, 40, Role::primary, 200);
  p.button(36, 518, backW, 40, back, Role::back, true, [this] { setScreen(scStart); });
  p.button(48 + backW, 518, logW, 40, log, Role::plain, !logPath.empty(),
           [path = logPath] { desktop::open(path); });
  p.button(864 - againW, 518, againW, 40, again, Role::primary, true, [this] { build(); });
}

}  // namespace brasken
