// What a screen reader is told without asking.
#include "app/announcer.h"

#include "base/i18n.h"

namespace brasken {

namespace {

// The first list a frame told: the picker's games, whose name says how many are shown.
const access::Node* listOf(const std::vector<access::Node>& told) {
  for (const access::Node& n : told)
    if (n.kind == access::Kind::list) return &n;
  return nullptr;
}

}  // namespace

bool Announcer::Paced::offer(const std::string& text, clock::time_point now,
                             std::chrono::milliseconds gap) {
  if (text.empty() || text == said || (saidOnce && now - at < gap)) return false;
  said = text;
  saidOnce = true;
  at = now;
  return true;
}

std::vector<std::string> Announcer::heard(screen scr, const std::vector<access::Node>& told,
                                          const Progress& g, clock::time_point now,
                                          const std::string& message) {
  std::vector<std::string> say;
  const access::Node* list = listOf(told);
  if (scr != screen_) {
    screen_ = scr;
    asking_ = false;
    step_ = Paced{};
    count_ = Paced{};
    // The screen's own heading, else its first section's; the window's title is the window's
    // name. A screen without one (the picker) says what its list holds.
    const access::Node* heading = nullptr;
    for (const access::Node& n : told)
      if (n.kind == access::Kind::heading && n.level >= 2 && (!heading || n.level < heading->level))
        heading = &n;
    if (heading) {
      say.push_back(heading->name);
    } else if (list) {
      say.push_back(list->name);
      (void)count_.offer(list->name, now, countGap);
    }
    if (scr == scFail && !g.reason.empty()) say.push_back(g.reason);
  }
  // The line under the screen: why something could not be done, or what came of it.
  if (message != message_) {
    message_ = message;
    if (!message.empty()) say.push_back(message);
  }
  // A search that changes what the picker shows says how many games it leaves, once typing
  // pauses for a moment.
  if (scr == scPick && list && count_.offer(list->name, now, countGap)) say.push_back(list->name);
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
  if (step_.offer(step, now, stepGap)) say.push_back(step);
  return say;
}

}  // namespace brasken
