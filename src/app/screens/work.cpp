// The progress screen: the step, the bar with its sweep, the clock, and the setup's output.
#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "base/i18n.h"
#include "base/text.h"
#include "ui/button_row.h"

namespace brasken {

void App::drawWork(Painter& p) {
  const Progress& g = progress;
  p.heading(i18n::tr("Building your brasken"), 36, 120, 24, ink, 2);
  // A setup that asks shows its question where the step is, whether the details are open or not.
  std::string line = g.asking      ? g.question
                     : g.steps > 0 ? i18n::tr("Step {step} of {steps}:  {text}",
                                              {{"step", std::to_string(g.step)},
                                               {"steps", std::to_string(g.steps)},
                                               {"text", g.stepText}})
                                   : g.stepText;
  p.text(p.fit(line, 16, regular, 828), 36, 162, 16, regular, ink);

  p.round(36, 196, 828, 14, 7, panel);
  p.outlined(36, 196, 828, 14, 7);
  // No upper bound: a step past the count draws past the track, as the setup said.
  double fraction =
      g.steps <= 0 ? 0.02
                   : std::max(0.02, static_cast<double>(g.step - 1) / static_cast<double>(g.steps));
  // Held within what Cairo's fixed-point coordinates take (a few million pixels): a setup
  // that counts to 10^19 still gets a bar far past the track, not one Cairo cannot place.
  double bw = std::min(fraction * 828, 1e6);
  if (p.telling) {
    // What the bar shows, in words: the step and how much of the build is behind it.
    access::Node bar;
    bar.kind = access::Kind::progressBar;
    bar.key = "progress";
    bar.name = i18n::tr("Progress");
    bar.description = g.asking ? g.question : g.stepText;
    bar.states = access::busy;
    bar.high = 100;
    bar.value = g.steps > 0 ? std::min(100.0, 100.0 * static_cast<double>(g.step - 1) /
                                                  static_cast<double>(g.steps))
                            : 0;
    bar.valueText = g.steps > 0 ? i18n::tr("Step {step} of {steps}, {percent}%",
                                           {{"step", std::to_string(g.step)},
                                            {"steps", std::to_string(g.steps)},
                                            {"percent", std::to_string(std::lround(bar.value))}})
                                : g.stepText;
    p.tell(std::move(bar), 36, 196, 828, 14);
  }
  p.round(36, 196, bw, 14, 7, p.accent);
  // The sweep stands still where the system asks for fewer animations.
  if (!wishes.fewerAnimations)
    p.round(36 + static_cast<double>(frame % 90) / 90 * bw, 196, std::min(60.0, bw), 14, 7,
            ui::lighten(p.accent, 50));

  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(p.now() - g.start);
  std::string hint = g.asking ? i18n::tr("The setup is waiting for your answer.")
                     // TRANSLATORS: a download's notice ending as a sentence under the bar.
                     : !g.notice.empty()
                         ? i18n::tr("{notice}.", {{"notice", g.notice}})
                         : i18n::tr("The first build is long; you can leave it running.");
  std::string clock = i18n::tr("{time} so far. {hint}",
                               {{"time", text::duration(elapsed.count())}, {"hint", hint}});
  p.text(p.fit(clock, 14, regular, 828), 36, 222, 14, regular, g.asking ? ink : dim);

  std::string hide = i18n::tr("Hide details"), show = i18n::tr("Show details");
  ui::ButtonRow buttons(p,
                        {{.label = details ? hide : show,
                          .fn = [this] { details = !details; },
                          .told = {.key = "details"},
                          .labels = {hide, show}}},
                        {{.label = i18n::tr("Cancel"), .fn = [this] { cancel(); }}});

  if (details) {
    // Above the buttons, however many rows they take; the newest lines that the panel holds.
    double bottom = std::min(506.0, buttons.top() - 12);
    p.round(36, 256, 828, bottom - 256, 8, logPanel);
    size_t fits = static_cast<size_t>(std::max(0.0, (bottom - 268) / 16.5));
    std::string name = i18n::tr("Output of the setup");
    if (fits >= g.lines.size()) {
      p.lines(g.lines, 52, 268, 804, 16.5, 12, mono, dim, logPanel, 796, name);
    } else {
      std::vector<std::string> newest(g.lines.end() - static_cast<ptrdiff_t>(fits), g.lines.end());
      p.lines(newest, 52, 268, 804, 16.5, 12, mono, dim, logPanel, 796, name);
    }
  }
  buttons.draw();
}

}  // namespace brasken
