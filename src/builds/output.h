// The setup's output as the screen and the build log get it. A read whose end cuts an escape
// sequence, a CR or a UTF-8 character in two holds that part back for the next read; the rest
// is cleaned of escape sequences and cut into lines in one pass, the newest 5,000 kept; the
// last progress line of each read ("[3/11] Building the tools") moves the step; and the build
// log gathers the cleaned text, every CR a line end.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "builds/line_ring.h"
#include "builds/log_writer.h"

namespace brasken {

// The marker before the reason a setup gives for stopping.
extern const char* const stopMarker;

class Output {
 public:
  // The screen lines, oldest first; the last one is the line under way.
  LineRing lines{""};
  // The last progress line's step, count and text.
  int64_t step = 0, steps = 0;
  std::string stepText;
  // The last finished line that holds the failure marker.
  std::string lastStop;

  // One read of the setup's output. log, when given, gathers the cleaned text for the build
  // log (LogWriter::gather).
  void take(std::string_view chunk, std::string* log = nullptr);
  // What a read's end held back, once the output has ended.
  void takeRest(std::string* log = nullptr);
  // Text that needs nothing held back: the build's own lines, or output cleaned already.
  void out(std::string_view s, std::string* log = nullptr);
  // Whether the line under way reads as a question: unfinished text that is no progress line.
  bool lineUnderWayAsks() const;
  // The bytes held back from the last read.
  const std::string& held() const { return carry_; }
  // The reason the setup gave for stopping: what follows the marker on the last line that
  // holds it, the line under way included, trimmed; "" when no line does.
  std::string stopReason() const;

 private:
  std::string carry_;       // bytes held back from the last read
  std::string whole_;       // reused from read to read, so that taking one in allocates nothing
  std::string stepLine_;    // the last line of a read that looks like a progress line
  bool crPending_ = false;  // a CR came last: the next character starts the line anew
};

// A build's output as its task takes it in: the output under the lock that the screen's copy
// takes, and the build log, which gets its part outside that lock (handing over may wait for a
// slow disk, and the screen must not).
struct Feed {
  std::mutex mu;
  Output out;            // mu
  uint64_t changes = 0;  // mu: counts every change the screen may copy
  LogWriter log;         // the task's own

  // One read of the setup's output.
  void take(std::string_view chunk);
  // What the last read held back, once the output has ended.
  void takeRest();
  // Text of the build's own, which needs nothing held back.
  void say(std::string_view text);
};

namespace builds {

// Splits a chunk so that an unfinished escape sequence, a trailing CR or an unfinished UTF-8
// character at its end waits for the next chunk. Gives the part to clean now; the rest stays
// in carry (a long unfinished sequence in its compactSequence form).
std::string takeWhole(std::string& carry, std::string_view chunk);
// The same as a view of the chunk, or of buf when a carry comes first; buf is the caller's,
// reused.
std::string_view takeWhole(std::string& carry, std::string_view chunk, std::string& buf);
// An unfinished escape sequence (escapeLength gives 0) in a short form that every continuation
// ends where it would end the whole, with the same trace: at most a few dozen bytes, however
// long the sequence ran.
std::string compactSequence(std::string_view seq);

}  // namespace builds

}  // namespace brasken
