// The command-line flags: shots, build and all.
#include "app/flags.h"

#include "base/text.h"

namespace brasken {

namespace {

// One table serves both functions: parseFlags looks each name up in it, and usage prints it in
// order. A text flag must have a value, a boolean may go without.
enum class Kind { text, boolean };

struct FlagDef {
  const char* name;
  Kind kind;
  const char* help;
};

// A new entry also needs its own assignment in parseFlags, where a boolean other than "all" sets
// build and a text flag sets shots.
const FlagDef defs[] = {
    {"all", Kind::boolean, "the all-games launcher: open on the list of games"},
    {"build", Kind::boolean, "start building at once (the game found or chosen before)"},
    {"shots", Kind::text, "render each screen into this folder as a PNG, then quit"},
};

// Leaves out untouched when the spelling is none of these, "yes" or "tRUE" for example.
bool parseBool(const std::string& s, bool& out) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") {
    out = true;
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") {
    out = false;
    return true;
  }
  return false;
}

}  // namespace

namespace app {

// Flags read before a bad one stay written in f.
FlagParse parseFlags(const std::vector<std::string>& args, Flags& f) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-') break;  // a non-flag, "-" included, ends the flags
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) break;  // "--": the rest is not flags
    }
    std::string body = a.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=')
      return {FlagParse::bad, "bad flag syntax: " + a};
    std::string name = body, value;
    bool hasValue = false;
    // Only the first "=" splits: "-shots=a=b" gives the value "a=b".
    if (size_t eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    const FlagDef* def = nullptr;
    for (const auto& d : defs)
      if (name == d.name) def = &d;
    if (!def) {
      if (name == "h" || name == "help") return {FlagParse::help, ""};
      return {FlagParse::bad, "flag provided but not defined: -" + name};
    }
    if (def->kind == Kind::boolean) {
      // A boolean never takes the next argument: "-build false" sets build, then parsing stops at
      // "false".
      bool v = true;
      if (hasValue && !parseBool(value, v))
        return {FlagParse::bad,
                text::strf("invalid boolean value \"%s\" for -%s", value.c_str(), name.c_str())};
      (name == "all" ? f.all : f.build) = v;
    } else {
      if (!hasValue) {
        if (i + 1 >= args.size()) return {FlagParse::bad, "flag needs an argument: -" + name};
        // Taken as it is, dash or not: "-shots -build" makes "-build" the folder.
        value = args[++i];
      }
      f.shots = value;
    }
  }
  return {};
}

std::string usage(const std::string& program, bool allDefault) {
  std::string s = "Usage of " + program + ":\n";
  for (const auto& d : defs) {
    s += text::strf("  -%s%s\n    \t%s", d.name, d.kind == Kind::text ? " string" : "", d.help);
    // The std::string makes this compare text, not pointers.
    if (std::string(d.name) == "all" && allDefault) s += " (default true)";
    s += "\n";
  }
  return s;
}

}  // namespace app

}  // namespace brasken
