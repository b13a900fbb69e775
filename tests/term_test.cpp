// The cleaner and the Windows quoting. The runner's tests with real programs live in
// term_test_posix.cpp and term_test_windows.cpp.
#include "term/term.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "os.h"
#include "term/winquote.h"
#include "text.h"

namespace {

// ---- Clean

struct CleanCase {
  const char* name;
  std::string in, want;
};

TEST(TermClean, Table) {
  // A std::string and not a plain literal, so that + can join it to the text on both sides.
  const std::string esc = "\x1b";
  const CleanCase cases[] = {
      {"forward 5", "a" + esc + "[5Cb", "a     b"},
      {"forward without count", "a" + esc + "[Cb", "a b"},
      {"forward 0", "a" + esc + "[0Cb", "ab"},
      {"forward beyond int64", "a" + esc + "[99999999999999999999Cb", "a b"},
      {"forward held to the width", "a" + esc + "[100000C", "a" + std::string(250, ' ')},
      {"row start", "x" + esc + "[12;1Hy", "x\ny"},
      {"other column", "x" + esc + "[12;7Hy", "xy"},
      {"home", "x" + esc + "[Hy", "xy"},
      {"title", esc + "]0;Building\x07text", "text"},
      {"cursor hidden", esc + "[?25lx", "x"},
      {"erase display", esc + "[2Jx", "x"},
      {"erase line", "x" + esc + "[K", "x"},
      {"colour", esc + "[38;5;208mx" + esc + "[0m", "x"},
      {"keypad modes", esc + "=x" + esc + ">", "x"},
      {"charset kept", esc + "(Bx", esc + "(Bx"},
      {"private marker kept", esc + "[>4;1mx", esc + "[>4;1mx"},
      {"title ended by ST kept", esc + "]0;t" + esc + "\\x", esc + "]0;t" + esc + "\\x"},
      {"CR LF", "a\r\nb\r\n", "a\nb\n"},
      {"lone CR", "a\rb", "a\rb"},
      {"CR CR LF", "a\r\r\nb", "a\r\nb"},
      {"CR LF joined by a removed sequence", "a\r" + esc + "[K\nb", "a\nb"},
      {"CR before a row start", "a\r" + esc + "[3;1Hb", "a\nb"},
      {"invalid UTF-8", "\xff\xfe\x80 \xc3(", "\xff\xfe\x80 \xc3("},
      {"invalid UTF-8 in a title", esc + "]\xff\xfe\x07x", "x"},
      {"UTF-8 kept", "gr\xc3\xbc\xc3\x9f" + esc + "[1m!", "gr\xc3\xbc\xc3\x9f!"},
      {"sequence cut at the end", "ab" + esc + "[3", "ab" + esc + "[3"},
      {"lone ESC", esc, esc},
      {"title spanning moves", esc + "]x" + esc + "[5Cy" + esc + "[2;1H\x07z", "z"},
      {"unfinished title", esc + "]x" + esc + "[2Cy", esc + "]x  y"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(term::Clean(c.in), c.want) << c.name;
}

// The four replacements one after another, as written, with another regular-expression
// engine; Clean does them in one pass and must agree on any input.
std::string cleanByPasses(const std::string& in) {
  const auto flags = std::regex::ECMAScript;
  // The digits are optional: ESC[C matches with an empty group, which the loop below takes as one
  // column.
  static const std::regex cursorRight("\\x1b\\[(\\d*)C", flags);
  // Needs a row number and column 1, so ESC[12;7H and ESC[H are left to the next expression, which
  // drops them without a line break.
  static const std::regex toLineStart("\\x1b\\[\\d+;1H", flags);
  // A title may hold anything but BEL, line breaks included; one without a BEL does not match and
  // stays.
  static const std::regex escapes("\\x1b\\[[0-9;?]*[A-Za-z]|\\x1b\\][^\\x07]*\\x07|\\x1b[=>]",
                                  flags);
  static const std::regex crlf("\\r\\n", flags);
  std::string s;
  auto last = in.cbegin();
  // A loop, since regex_replace cannot turn a captured count into that many spaces.
  for (std::sregex_iterator it(in.begin(), in.end(), cursorRight), end; it != end; ++it) {
    s.append(last, (*it)[0].first);
    std::string d = (*it)[1].str();
    size_t n = 1;
    // Up to 18 digits fit stoull without overflow; a longer count leaves n at 1. A count of 0
    // gives no space, and 100000 is held to 250.
    if (!d.empty() && d.size() < 19) n = std::min<size_t>(std::stoull(d), 250);
    s.append(n, ' ');
    last = (*it)[0].second;
  }
  s.append(last, in.cend());
  // Must run before the next pass, whose first alternative also matches ESC[3;1H and would drop
  // the line break.
  s = std::regex_replace(s, toLineStart, "\n");
  s = std::regex_replace(s, escapes, "");
  // Runs last because the earlier passes can bring CR and LF together, as when ESC[K stood between
  // them.
  return std::regex_replace(s, crlf, "\n");
}

// In the first input, taking ESC[0C out of ESC ESC[0C > leaves ESC >, which the third pass
// removes, so the result is empty.
TEST(TermClean, AgreesWithFourPasses) {
  // A cursor-forward of count 0 vanishes in the first pass and can join what was around it.
  for (const char* in : {"\x1b\x1b[0C>", "\x1b[\x1b[0C31m", "\x1b\x1b[00C=x", "a\x1b[0Cb"})
    EXPECT_EQ(term::Clean(in), cleanByPasses(in)) << testing::PrintToString(std::string(in));
  // Mostly fragments, so that whole, cut and nested sequences all arise by chance.
  const std::vector<std::string> pieces = {"\x1b[0C", "\x1b[00C",
      "\x1b", "[",    "]",  "0",  "1", "5",    ";", "?",     "C",     "H",   "m",   "=",
      ">",    "\x07", "\r", "\n", "a", "\xff", " ", "\x1b[", "\x1b]", ";1H", "\r\n"};
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; i++) {
    std::string in;
    size_t len = rng() % 24;
    for (size_t k = 0; k < len; k++) in += pieces[rng() % pieces.size()];
    ASSERT_EQ(term::Clean(in), cleanByPasses(in)) << testing::PrintToString(in);
  }
}

// ---- Windows command lines

// The documented rules by which CommandLineToArgvW splits a command line.
std::vector<std::string> parseWindowsArgs(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  std::string prog;
  if (i < line.size() && line[i] == '"') {
    // In the program name a backslash is an ordinary character and the next quote ends it. Without
    // a closing quote the name runs to the end of the line.
    size_t close = line.find('"', i + 1);
    prog = line.substr(i + 1, close - i - 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') prog += line[i++];
  }
  out.push_back(prog);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= line.size()) break;
    std::string a;
    bool quoted = false;
    // Blanks end an argument only outside quotes.
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') slashes++, i++;
      if (i < line.size() && line[i] == '"') {
        // Before a quote, each pair of backslashes stands for one, and an odd one left over makes
        // the quote literal. So a\\\"b, with three backslashes, reads as a\"b.
        a.append(slashes / 2, '\\');
        if (slashes % 2) {
          a += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          // A doubled quote inside quotes gives one literal quote, and the quoted part goes on.
          a += '"';
          i++;
        } else {
          // The quote itself adds nothing, so "" opens and closes and leaves an empty argument,
          // which is still pushed below.
          quoted = !quoted;
        }
        i++;
      } else {
        a.append(slashes, '\\');
        // Checked again because the backslashes may have been the argument's last characters, with
        // a blank or the line's end after them.
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) a += line[i++];
      }
    }
    out.push_back(a);
  }
  return out;
}

TEST(TermQuote, Table) {
  struct Case {
    std::string prog;
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {R"(C:\b\setup.exe)", {}, R"(C:\b\setup.exe)"},
      {R"(C:\Program Files\x.exe)", {"a"}, R"("C:\Program Files\x.exe" a)"},
      {"", {}, R"("")"},
      {"p", {""}, R"(p "")"},
      {"p", {"a b", "c\td"}, "p \"a b\" \"c\td\""},
      {"p", {R"(say "hi")"}, R"(p "say \"hi\"")"},
      {"p", {R"(a"b)"}, R"(p a\"b)"},
      {"p", {R"(C:\dir\)"}, R"(p C:\dir\)"},
      {"p", {R"(C:\my dir\)"}, R"(p "C:\my dir\\")"},
      {"p", {R"(a\"b)"}, R"(p a\\\"b)"},
      {"p", {R"(a\\"b c)"}, R"(p "a\\\\\"b c")"},
      {"p", {"gr\xc3\xbc\xc3\x9f \xe6\x97\xa5"}, "p \"gr\xc3\xbc\xc3\x9f \xe6\x97\xa5\""},
      {"p", {"{game}", "--x=1"}, "p {game} --x=1"},
  };
  for (const auto& c : cases) {
    std::string line = term::quoteWindowsArgs(c.prog, c.args);
    EXPECT_EQ(line, c.want);
    // Beyond the exact text, splitting the line must give back the program and its arguments
    // unchanged.
    std::vector<std::string> all = {c.prog};
    all.insert(all.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(parseWindowsArgs(line), all) << line;
  }
}

}  // namespace
