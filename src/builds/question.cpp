// The state of a setup's question; see question.h.
#include "builds/question.h"

namespace brasken {

void Question::heard(clock::time_point t) {
  if (t - lastKey_ < echoWithin) return;
  lastOut_ = t;
  asking_ = false;
}

void Question::typed(std::string_view key, bool echo, clock::time_point t) {
  lastKey_ = t;
  if (key == "\r" || key == "\x03" || key == "\x04") {
    asking_ = false;
    hidden_ = 0;
    // The silence that may make the next question starts with the answer.
    lastOut_ = t;
  } else if (key == "\x7f") {
    if (hidden_ > 0) hidden_--;
  } else if (!echo) {
    for (unsigned char c : key)
      if ((c & 0xC0) != 0x80) hidden_++;
  }
}

bool Question::due(clock::time_point t) const {
  return t - lastOut_ >= askAfter && t - lastCheck_ >= askAfter;
}

bool Question::settle(std::optional<bool> reading, bool lineAsks, bool echo, clock::time_point t) {
  lastCheck_ = t;
  bool was = asking_;
  asking_ = reading ? *reading : lineAsks && (!echo || t - lastOut_ >= guessAfter);
  return asking_ != was;
}

}  // namespace brasken
