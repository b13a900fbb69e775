// The portable part of running programs: commands, and the quoting of Windows command lines.
#include "platform/term.h"

#include "platform/win_quote.h"

namespace brasken {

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

namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string baseName(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  return lowerAscii(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// One argument as cmd passes it on: quoted where it holds anything but letters, digits and a
// few harmless marks (inside quotes cmd leaves &, |, <, >, ^, (, ) alone), a quote doubled,
// backslashes before a quote doubled as the C runtime reads them, and each % followed by
// "%cd:~,%", the empty part of a variable that is always set, so that no %NAME% forms.
// Text that goes into cmd's line inside quotes of its own: every % broken as below.
std::string noVariables(std::string_view a) {
  std::string out;
  for (char c : a) {
    if (c == '%') out += "%%cd:~,";
    out += c;
  }
  return out;
}

void appendCmdArg(std::string& line, std::string_view a) {
  bool quote = a.empty() || a.back() == '\\';
  for (unsigned char c : a) {
    bool plain =
        c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        std::string_view("#$*+-./:?@\\_").find(static_cast<char>(c)) != std::string_view::npos;
    if (!plain) quote = true;
  }
  if (quote) line += '"';
  size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      slashes++;
    } else {
      if (c == '"') {
        line.append(slashes, '\\');
        line += '"';
      } else if (c == '%') {
        line += "%%cd:~,";
      }
      slashes = 0;
    }
    line += c;
  }
  if (quote) {
    line.append(slashes, '\\');
    line += '"';
  }
}

}  // namespace

bool runsThroughCmd(std::string_view program) {
  std::string base = baseName(program);
  return base == "cmd" || base == "cmd.exe" || base.ends_with(".bat") || base.ends_with(".cmd");
}

Result<std::string> quoteCmdLine(std::string_view cmdPath, std::string_view program,
                                 const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a.find_first_of("\r\n") != std::string::npos)
      return fail(
          "an argument for cmd holds a line end, which cmd would take as the end of the "
          "command: " +
          a);
  // Extensions on (the % breaking needs them), delayed expansion off (no !NAME!), and no
  // AutoRun command of the registry's before ours.
  std::string line = quoteWindowsArgs(cmdPath, {}) + " /e:ON /v:OFF /d";
  std::vector<std::string> rest;
  std::string base = baseName(program);
  if (base == "cmd" || base == "cmd.exe") {
    size_t i = 0;
    for (; i < args.size(); i++) {
      std::string sw = lowerAscii(args[i]);
      if (sw == "/c" || sw == "/k") break;
    }
    if (i == args.size()) return quoteWindowsArgs(program, args);
    // cmd's own switches as given, /c or /k last.
    for (size_t k = 0; k <= i; k++) line += " " + args[k];
    rest.assign(args.begin() + static_cast<long>(i) + 1, args.end());
    line += " \"";
    for (size_t k = 0; k < rest.size(); k++) {
      if (k > 0) line += ' ';
      appendCmdArg(line, rest[k]);
    }
    line += '"';
    return line;
  }
  // A batch file, run by cmd as Windows would run it, its name in quotes of its own.
  if (program.find('"') != std::string_view::npos)
    return fail("a batch file's name holds a quote: " + std::string(program));
  line += " /c \"\"" + noVariables(program) + "\"";
  for (const auto& a : args) {
    line += ' ';
    appendCmdArg(line, a);
  }
  line += '"';
  return line;
}

}  // namespace term

}  // namespace brasken
