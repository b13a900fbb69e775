// The portable part of running programs: commands, and the quoting of Windows command lines.
#include "platform/term.h"

#include "platform/win_quote.h"

namespace term {

Cmd Command(std::string name, std::vector<std::string> args) {
  Cmd c;
  c.name = std::move(name);
  c.args = std::move(args);
  return c;
}

std::string quoteWindowsArgs(std::string_view program, const std::vector<std::string>& args) {
  std::string line;
  bool enclose = program.empty();
  for (unsigned char c : program) {
    if (c == ' ' || c < 0x20 || c == 0x7f) enclose = true;
  }
  if (enclose) line += '"';
  line += program;
  if (enclose) line += '"';
  for (const std::string& a : args) {
    line += ' ';
    if (a.empty()) {
      line += "\"\"";
      continue;
    }
    if (a.find_first_of(" \t\"\\") == std::string::npos) {
      line += a;
      continue;
    }
    const bool quote = a.find_first_of(" \t") != std::string::npos;
    if (quote) line += '"';
    size_t slashes = 0;  // backslashes just written
    for (char c : a) {
      if (c == '\\') {
        slashes++;
      } else if (c == '"') {
        line.append(slashes + 1, '\\');
        slashes = 0;
      } else {
        slashes = 0;
      }
      line += c;
    }
    if (quote) {
      line.append(slashes, '\\');
      line += '"';
    }
  }
  return line;
}

}  // namespace term
