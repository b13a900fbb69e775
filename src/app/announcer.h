// What a screen reader is told without asking: each new screen's heading, the reason a build
// stopped, a setup's question, and the build's step as it moves, at most once every few seconds
// so that speech keeps up with a fast setup.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/screen.h"
#include "builds/session.h"
#include "platform/access.h"

namespace brasken {

class Announcer {
 public:
  using clock = std::chrono::steady_clock;
  // The shortest time between two steps said.
  static constexpr std::chrono::seconds stepGap{3};

  // What to say after a frame of screen scr, which told the nodes told, with the build's
  // progress as it showed it; oldest first.
  std::vector<std::string> heard(screen scr, const std::vector<access::Node>& told,
                                 const Progress& g, clock::time_point now);

 private:
  int screen_ = -1;
  bool asking_ = false;
  std::string step_;  // the step said last, when one was
  bool stepSaid_ = false;
  clock::time_point stepAt_{};
};

}  // namespace brasken
