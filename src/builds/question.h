// Whether the setup waits for the user's answer, worked out from its terminal and its output:
// the system's word where it has one (a process asleep in a read of the terminal). Where it has
// none (a program whose /proc is hidden, as sudo's is, one that waits in poll on the terminal,
// or Windows): an unfinished line that is no progress line, at once when the terminal's echo
// is off (a password's prompt), else after three seconds of silence.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace brasken {

class Question {
 public:
  using clock = std::chrono::steady_clock;
  // How long after a key its echo may come, and the silence before the system is asked.
  static constexpr auto echoWithin = std::chrono::milliseconds(300);
  static constexpr auto askAfter = std::chrono::milliseconds(250);
  // Where the system tells nothing: the silence after an unfinished line that makes a question.
  static constexpr auto guessAfter = std::chrono::seconds(3);

  explicit Question(clock::time_point start = clock::now()) : lastOut_(start) {}

  // Output came at t: a question ends with the output after it. The echo of a key is not
  // output of the setup's own.
  void heard(clock::time_point t);
  // A key (one key's bytes: text, "\r", "\x7f", "\x03", "\x04") went to the setup at t, into a
  // terminal that echoes it or not. Enter, Ctrl+C and Ctrl+D end an answer.
  void typed(std::string_view key, bool echo, clock::time_point t);
  // Whether the system is to be asked again at t: a few times a second while the output is
  // silent.
  bool due(clock::time_point t) const;
  // Takes the system's word (nothing where it has none), whether the line under way reads as a
  // question (unfinished, and no progress line) and whether the terminal echoes; true when
  // asking() changed.
  bool settle(std::optional<bool> reading, bool lineAsks, bool echo, clock::time_point t);

  bool asking() const { return asking_; }
  // Characters typed since the last answer into a terminal that did not echo them.
  size_t hidden() const { return hidden_; }

 private:
  clock::time_point lastOut_;
  clock::time_point lastKey_{};
  clock::time_point lastCheck_{};
  bool asking_ = false;
  size_t hidden_ = 0;
};

}  // namespace brasken
