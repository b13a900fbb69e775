// The command line: text and boolean flags with one or two dashes, values after "=" or, for
// text flags, as the next argument; parsing stops at the first non-flag or after "--".
#pragma once

#include <string>
#include <vector>

namespace brasken {

struct Flags {
  std::string shots;
  bool build = false;
  bool all = false;
};

struct FlagParse {
  enum Outcome { ok, help, bad } outcome = ok;
  std::string problem;  // for bad: what was wrong, in one line
};

namespace app {

// Parses args (without the program's path) into f, which holds the defaults on entry.
FlagParse parseFlags(const std::vector<std::string>& args, Flags& f);
// The usage text: each flag with its help text.
std::string usage(const std::string& program, bool allDefault);

}  // namespace app

}  // namespace brasken
