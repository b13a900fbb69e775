// What a screen reader is told without asking: each new screen's heading, the reason a build
// stopped, the message line, a setup's question, the build's step as it moves (at most once
// every few seconds, so that speech keeps up with a fast setup) and how many games a search
// leaves.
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
  // The shortest time between two steps said, and between two counts of a search.
  static constexpr std::chrono::seconds stepGap{3};
  static constexpr std::chrono::milliseconds countGap{1000};

  // What to say after a frame of screen scr, which told the nodes told, with the build's
  // progress as it showed it and the message line under it; oldest first.
  std::vector<std::string> heard(screen scr, const std::vector<access::Node>& told,
                                 const Progress& g, clock::time_point now,
                                 const std::string& message = {});

 private:
  // A text that moves on, said no sooner than a gap after the last time.
  struct Paced {
    std::string said;
    bool saidOnce = false;
    clock::time_point at{};
    // Whether text is to be said now; then it counts as said.
    bool offer(const std::string& text, clock::time_point now, std::chrono::milliseconds gap);
  };
  int screen_ = -1;
  bool asking_ = false;
  std::string message_;
  Paced step_, count_;
};

}  // namespace brasken
