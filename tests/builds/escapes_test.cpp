// The cleaner of terminal output.
#include "builds/escapes.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/text.h"

namespace brasken {

namespace {

// ---- Clean

struct CleanCase {
  // Printed when a row fails, since the raw bytes of two rows can look alike on a terminal.
  const char* name;
  // Compared byte for byte, so a row also pins what must pass through untouched, such as bytes
  // that are not UTF-8.
  std::string in, want;
};

// Each row is one call on a complete text, so a sequence cut at the end simply vanishes. A forward
// move turns into blanks: 5 gives five, no count gives one, 0 gives none, a count past int64 gives
// one and 100000 is held to 250. A cursor position turns into a line end only when it names column
// 1 explicitly: "[12;1H" does, "[12;7H" and "[H" do not.
TEST(Clean, Table) {
  // Joined on at run time because a hex escape takes in every hex digit after it: "\x1bc" in one
  // literal would be a single oversized character, not ESC and c.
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
      {"charset", esc + "(Bx", "x"},
      {"tput sgr0", esc + "[1mbold" + esc + "(B" + esc + "[m plain", "bold plain"},
      {"save and restore", esc + "7x" + esc + "8y", "xy"},
      {"reset", esc + "cx", "x"},
      {"private markers", esc + "[>4;1mx" + esc + "[>0c" + esc + "[<u" + esc + "[=5h", "x"},
      {"intermediate byte", esc + "[2 qx", "x"},
      {"title ended by ST", esc + "]0;t" + esc + "\\x", "x"},
      {"ST does not reach a far BEL", esc + "]0;t" + esc + "\\one\ntwo\nthree\x07",
       "one\ntwo\nthree\x07"},
      {"hyperlink", "see " + esc + "]8;;https://x/y" + esc + "\\docs" + esc + "]8;;" + esc + "\\.",
       "see docs."},
      {"unended title stops at the next ESC", esc + "]0;t" + esc + "[1mx", "x"},
      {"unended title stops at a line end", esc + "]0;t\nx", "\nx"},
      {"device control string", esc + "P1$r" + esc + "\\x", "x"},
      {"broken sequence", "a" + esc + "[3\nb", "a\nb"},
      {"ESC before a control byte", "a" + esc + "\tb", "a\tb"},
      {"CR LF", "a\r\nb\r\n", "a\nb\n"},
      {"lone CR", "a\rb", "a\rb"},
      {"CR CR LF", "a\r\r\nb", "a\r\nb"},
      {"CR LF joined by a removed sequence", "a\r" + esc + "[K\nb", "a\nb"},
      {"CR before a row start", "a\r" + esc + "[3;1Hb", "a\nb"},
      {"invalid UTF-8", "\xff\xfe\x80 \xc3(", "\xff\xfe\x80 \xc3("},
      {"invalid UTF-8 in a title", esc + "]\xff\xfe\x07x", "x"},
      {"UTF-8 kept", "gr\xc3\xbc\xc3\x9f" + esc + "[1m!", "gr\xc3\xbc\xc3\x9f!"},
      {"sequence cut at the end", "ab" + esc + "[3", "ab"},
      {"title cut at the end", "ab" + esc + "]0;ti", "ab"},
      {"lone ESC", esc, ""},
      {"ESC ESC", esc + esc + "[1mx", "x"},
      {"title ends at the next sequence", esc + "]x" + esc + "[5Cy" + esc + "[2;1H\x07z",
       "     y\n\x07z"},
      {"empty", "", ""},
  };
  // A failed row does not stop the loop, so one run reports every broken case.
  for (const auto& c : cases) EXPECT_EQ(term::Clean(c.in), c.want) << c.name;
}

// Checks a single invariant on random input, with no expected text: whatever is removed, the bytes
// left over must not include an ESC.
TEST(Clean, NoEscapeSurvives) {
  // Whole sequences stand beside their fragments, so random joins give nested, broken and unended
  // ones.
  const std::vector<std::string> pieces = {
      "\x1b[0C", "\x1b", "[", "]",     "0",     "1",   "5",    ";",     "?",     ">",
      "C",       "H",    "m", "=",     "(",     "B",   "\\",   "\x07",  "\r",    "\n",
      "a",       "\xff", " ", "\x1b[", "\x1b]", ";1H", "\r\n", "\x1bP", "\x1b(", "\x1b\\"};
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; i++) {
    std::string in;
    // From 0 to 23 pieces, which includes the empty text.
    size_t len = rng() % 24;
    for (size_t k = 0; k < len; k++) in += pieces[rng() % pieces.size()];
    // Prints the input with its control bytes escaped, so the terminal showing the failure does
    // not act on them.
    ASSERT_EQ(term::Clean(in).find('\x1b'), std::string::npos) << testing::PrintToString(in);
  }
}

}  // namespace

}  // namespace brasken
