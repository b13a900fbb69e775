// When a setup counts as waiting for an answer: the system's word, the guess where it has none,
// the echo of keys, answers, and what was typed without an echo.
#include "builds/question.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace brasken {

namespace {

using std::chrono::milliseconds;
using T = Question::clock::time_point;

// One event of a scenario, ms after the start: output, a key, or a look at the system.
struct Event {
  int at;
  enum Kind { output, press, look } kind;
  std::string key = "";                 // key: its bytes
  bool echo = true;                     // key, look: the terminal echoes
  std::optional<bool> reading = false;  // look: the system's word
  bool lineAsks = false;                // look: the line under way reads as a question
  bool asking = false;                  // after the event
  size_t hidden = 0;                    // after the event
};

}  // namespace

TEST(Question, Scenarios) {
  struct Case {
    const char* what;
    std::vector<Event> events;
  } cases[] = {
      {"the kernel says it reads",
       {{0, Event::output},
        {300, Event::look, "", true, true, true, true},
        // A key's echo leaves the question; output of the setup's own ends it.
        {400, Event::press, "y", true, true, false, true},
        {450, Event::output, "", true, true, false, true},
        {1000, Event::output, "", true, true, false, false}}},
      {"silence is not asked about at once",
       {{0, Event::output}, {100, Event::look, "", true, true, true, false}}},
      {"the kernel says it works",
       {{0, Event::output}, {6000, Event::look, "", true, false, true, false}}},
      // Where the system tells nothing: a progress line and five seconds of work.
      {"a progress line",
       {{0, Event::output}, {5000, Event::look, "", true, std::nullopt, false, false}}},
      {"an unfinished line, too soon",
       {{0, Event::output}, {2900, Event::look, "", true, std::nullopt, true, false}}},
      {"an unfinished line and three seconds",
       {{0, Event::output},
        {3000, Event::look, "", true, std::nullopt, true, true},
        // The echo of what is typed keeps it; Enter answers it.
        {3100, Event::press, "y", true, std::nullopt, false, true},
        {3150, Event::output, "", true, std::nullopt, false, true},
        {3500, Event::look, "", true, std::nullopt, true, true},
        {3600, Event::press, "\r", true, std::nullopt, false, false},
        {4000, Event::look, "", true, std::nullopt, true, false}}},
      // A password's prompt with the echo off is a question at once where the system cannot
      // tell (sudo's /proc is hidden); the system's word still counts where it has one.
      {"an unfinished line, echo off",
       {{0, Event::output}, {300, Event::look, "", false, std::nullopt, true, true}}},
      {"a progress line, echo off",
       {{0, Event::output}, {300, Event::look, "", false, std::nullopt, false, false}}},
      {"echo off, the kernel says it works",
       {{0, Event::output}, {300, Event::look, "", false, false, true, false}}},
      {"a password",
       {{0, Event::output},
        {300, Event::look, "", true, true, false, true},
        {400, Event::press, "p", false, true, false, true, 1},
        {500, Event::press, "\xc3\xa9", false, true, false, true, 2},
        {600, Event::press, "\x7f", false, true, false, true, 1},
        {700, Event::press, "\x03", false, true, false, false, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    T start{};
    Question q(start);
    for (const auto& e : c.events) {
      T t = start + milliseconds(e.at);
      switch (e.kind) {
        case Event::output: q.heard(t); break;
        case Event::press: q.typed(e.key, e.echo, t); break;
        case Event::look:
          if (q.due(t)) q.settle(e.reading, e.lineAsks, e.echo, t);
          break;
      }
      EXPECT_EQ(q.asking(), e.asking) << "at " << e.at;
      EXPECT_EQ(q.hidden(), e.hidden) << "at " << e.at;
    }
  }
}

}  // namespace brasken
