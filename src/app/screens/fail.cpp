// The failure screen: the reason, the tail of the output, the log, and another try.
#include <algorithm>

#include "app/app.h"
#include "base/i18n.h"
#include "ui/button_row.h"

namespace brasken {

void App::drawFail(Painter& p) {
  p.heading(i18n::tr("The build stopped"), 36, 120, 24, bad, 2);

  double y = 160;
  for (const std::string& l : p.wrap(progress.reason, 16, regular, 828)) {
    p.text(l, 36, y, 16, regular, ink);
    y += 24;
  }

  ui::ButtonRow buttons(
      p,
      {{.label = i18n::tr("Back"), .role = Role::back, .fn = [this] { setScreen(scStart); }},
       {.label = i18n::tr("Open the log"),
        .on = !logPath.empty(),
        .fn = [path = logPath] { desktop::open(path); }}},
      {{.label = i18n::tr("Try again"),
        .role = Role::primary,
        .fn = [this] { build(); },
        .least = 200}});
  // The panel ends above the buttons, however many rows they take.
  double top = std::max(220.0, y + 8), bottom = std::min(506.0, buttons.top() - 12);
  p.round(36, top, 828, bottom - top, 8, logPanel);
  // The setup's own lines, as many as the panel holds; they keep the panel's left edge in
  // either direction, as a terminal shows them.
  const std::vector<std::string>& tail = progress.showing;
  size_t fits = 0;
  while (fits < tail.size() && top + 12 + 16.5 * static_cast<double>(fits) < bottom - 16) fits++;
  p.lines(std::vector<std::string>(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(fits)), 52,
          top + 12, 804, 16.5, 12, mono, dim, logPanel, 796, i18n::tr("Output of the setup"));
  buttons.draw();
}

}  // namespace brasken
