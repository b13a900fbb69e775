// What the setup prints, as the screen and the build log get it: the cleaner, lines, carriage
// returns, step markers and limits.
#include <gtest/gtest.h>

#include <string>

#include "app.h"
#include "build.h"
#include "os.h"
#include "term/term.h"
#include "testutil.h"

TEST(Output, CleanThenOutMovesLinesAndProgress) {
  App a;
  auto j = std::make_shared<BuildJob>();
  a.job = j;
  TempDir tmp;
  j->logf = *openTrunc(tmp.path() + "/b.log", 0666);
  a.out(*j, "abc\rxy\n");
  a.out(*j, "\tT\n   [3/11]  Building the tools   \n[3/11]\n[a/11] x\n[12/11] more\n");
  a.out(*j, std::string("bad\xff byte", 9));
  a.out(*j, " continues\n[99999999999999999999/5] big\n");
  (void)j->logf->close();
  EXPECT_EQ(std::vector<std::string>(a.lines.begin(), a.lines.end()), (std::vector<std::string>{"xy", "    T", "   [3/11]  Building the tools   ", "[3/11]",
                                               "[a/11] x", "[12/11] more", "bad\xef\xbf\xbd byte continues",
                                               "[99999999999999999999/5] big", ""}));
  EXPECT_EQ(a.step, INT64_MAX);
  EXPECT_EQ(a.steps, 5);
  EXPECT_EQ(a.stepText, "big");
  EXPECT_EQ(slurp(tmp.path() + "/b.log"),
            std::string("abc\nxy\n\tT\n   [3/11]  Building the tools   \n[3/11]\n[a/11] x\n[12/11] more\nbad\xff byte "
                        "continues\n[99999999999999999999/5] big\n"));
}

TEST(Output, SpecialBytesAnywhereInALongRun) {
  // Plain runs are scanned several bytes at a time: a tab, a UTF-8 letter or a stray byte must
  // be seen at every position.
  const std::pair<std::string, std::string> specials[] = {
      {"\t", "    "}, {"\xc3\xa9", "\xc3\xa9"}, {"\xff", "\xef\xbf\xbd"}};
  for (size_t at = 0; at < 24; at++) {
    for (const auto& [in, shown] : specials) {
      App a;
      auto j = std::make_shared<BuildJob>();
      a.job = j;
      a.out(*j, std::string(at, 'a') + in + std::string(23 - at, 'b') + "\nxy\rz");
      ASSERT_EQ(a.lines.size(), 2u);
      EXPECT_EQ(a.lines[0], std::string(at, 'a') + shown + std::string(23 - at, 'b')) << at;
      EXPECT_EQ(a.lines[1], "z");
    }
  }
}

TEST(Output, BoundedWhateverTheSetupPrints) {
  App a;
  auto j = std::make_shared<BuildJob>();
  a.job = j;
  std::string many;
  for (int i = 0; i < 6000; i++) many += "line " + std::to_string(i) + "\n";
  a.out(*j, many);
  ASSERT_EQ(a.lines.size(), 5000u);
  EXPECT_EQ(a.lines.front(), "line 1001");
  EXPECT_EQ(a.lines.back(), "");
  std::string huge(1 << 20, 'z');
  for (int i = 0; i < 100; i++) a.out(*j, huge);  // 100 MB without a line end
  EXPECT_LE(a.lines.back().size(), 65536u);
  a.out(*j, "\n");
  EXPECT_EQ(a.lines.size(), 5000u);
}

TEST(Output, ChunksCutInTheMiddle) {
  // Escape sequences, CR LF pairs and UTF-8 characters that a read cuts in two still come out
  // whole once the next chunk arrives.
  std::string text =
      "a\x1b[31mred\x1b[0m\r\n\xc3\xa9t\xc3\xa9 \x1b]0;title\x07[1/2] x\r\n\x1b[5Cend\n"
      "building foo\r\x1b[0m\x1b]0;t\x07\x1b=\nnext\r\x1b[12;1Hrow\n";
  std::string whole = term::Clean(text);
  for (size_t cut = 0; cut <= text.size(); cut++) {
    std::string carry, got;
    got += takeWhole(carry, text.substr(0, cut));
    got += takeWhole(carry, text.substr(cut));
    got += carry;
    EXPECT_EQ(term::Clean(got.substr(0, got.size())), whole) << "cut at " << cut;
    std::string cleaned;
    carry.clear();
    cleaned += term::Clean(takeWhole(carry, text.substr(0, cut)));
    cleaned += term::Clean(takeWhole(carry, text.substr(cut)));
    cleaned += term::Clean(carry);
    EXPECT_EQ(cleaned, whole) << "cut at " << cut;
  }
}
