// What a screen reader is told without asking.
#include "app/announcer.h"

#include "base/i18n.h"

namespace brasken {

std::vector<std::string> Announcer::heard(screen scr, const std::vector<access::Node>& told,
                                          const Progress& g, clock::time_point now) {
  std::vector<std::string> say;
  if (scr != screen_) {
    screen_ = scr;
    asking_ = false;
    step_.clear();
    stepSaid_ = false;
    // The screen's own heading, else its first section's; the window's title is the
    // window's name.
    const access::Node* heading = nullptr;
    for (const access::Node& n : told)
      if (n.kind == access::Kind::heading && n.level >= 2 && (!heading || n.level < heading->level))
        heading = &n;
    if (heading) say.push_back(heading->name);
    if (scr == scFail && !g.reason.empty()) say.push_back(g.reason);
  }
  if (scr != scWork) return say;

  if (g.asking && !asking_) {
    say.push_back(g.question);
    say.push_back(i18n::tr("The setup is waiting for your answer."));
  }
  asking_ = g.asking;
  if (g.asking) return say;

  std::string step =
      g.steps > 0 ? i18n::tr("Step {step} of {steps}:  {text}", {{"step", std::to_string(g.step)},
                                                                 {"steps", std::to_string(g.steps)},
                                                                 {"text", g.stepText}})
                  : g.stepText;
  // A step that moves on before the gap is over is said when it is, as it stands then.
  if (!step.empty() && step != step_ && (!stepSaid_ || now - stepAt_ >= stepGap)) {
    say.push_back(step);
    step_ = step;
    stepSaid_ = true;
    stepAt_ = now;
  }
  return say;
}

}  // namespace brasken
