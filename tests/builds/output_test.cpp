// What the setup prints, as the screen and the build log get it: the cleaner, lines, carriage
// returns, step markers and limits.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <thread>

#include "base/text.h"
#include "builds/escapes.h"
#include "builds/line_ring.h"
#include "builds/log_writer.h"
#include "builds/output.h"
#include "platform/os.h"
#include "testutil.h"

namespace brasken {

TEST(Output, CleanThenOutMovesLinesAndProgress) {
  Output a;
  LogWriter log;
  TempDir tmp;
  log.open(*os::openTrunc(tmp.path() + "/b.log", 0666));
  log.gather([&](std::string* g) { a.out("abc\rxy\n", g); });
  log.gather([&](std::string* g) {
    a.out("\tT\n   [3/11]  Building the tools   \n[3/11]\n[a/11] x\n[12/11] more\n", g);
  });
  // The last progress line of a read is the one that shows.
  EXPECT_EQ(a.step, 12);
  EXPECT_EQ(a.stepText, "more");
  log.gather([&](std::string* g) { a.out("[4/11] less\n[5/11]\n", g); });
  EXPECT_EQ(a.step, 4);
  log.gather([&](std::string* g) { a.out(std::string("bad\xff byte", 9), g); });
  log.gather([&](std::string* g) { a.out(" continues\n[99999999999999999999/5] big\n", g); });
  (void)log.close();
  EXPECT_EQ(std::vector<std::string>(a.lines.begin(), a.lines.end()),
            (std::vector<std::string>{"xy", "    T", "   [3/11]  Building the tools   ", "[3/11]",
                                      "[a/11] x", "[12/11] more", "[4/11] less", "[5/11]",
                                      "bad\xef\xbf\xbd byte continues",
                                      "[99999999999999999999/5] big", ""}));
  EXPECT_EQ(a.step, INT64_MAX);
  EXPECT_EQ(a.steps, 5);
  EXPECT_EQ(a.stepText, "big");
  EXPECT_EQ(slurp(tmp.path() + "/b.log"),
            std::string("abc\nxy\n\tT\n   [3/11]  Building the tools   \n[3/11]\n[a/11] x\n[12/11] "
                        "more\n[4/11] less\n[5/11]\nbad\xff byte "
                        "continues\n[99999999999999999999/5] big\n"));
}

TEST(Output, AProgressLineReadsAsTheLinePatternReadsIt) {
  // The launcher's pattern is written to be read in one pass; on the trimmed line as it shows
  // it must give what "^\[(\d+)/(\d+)\]\s*(.+)$" gives, whatever blanks follow the bracket.
  const RE2 reference(R"(^\[(\d+)/(\d+)\]\s*(.+)$)");
  const std::string rows[] = {
      "[3/11]x",
      "[3/11] \t\f Building the tools",  // and shows no form feed
      "[3/11]\xc2\xa0"
      "Building",               // a no-break space is no blank to the pattern
      "[3/11] \xe2\x80\x83 x",  // nor is an em space
      "[3/11]\v\tx",            // the screen drops the vertical tab, shows the tab as blanks
      "  [7/9] \xc3\xa9tape  finale \t",
      "[3/11]  \xe2\x80\x83",
      "[3/11] \t ",
      "[3/11]",
      "[/11] x",
      "[3/] x",
      "[3 /11] x",
  };
  for (const auto& row : rows) {
    Output a;
    a.out(row + "\n");
    ASSERT_EQ(a.lines.size(), 2u);
    std::string want = "unchanged", n1, n2;
    std::string_view t = text::trimSpace(a.lines[0]);
    if (RE2::FullMatch(re2::StringPiece(t.data(), t.size()), reference, &n1, &n2, &want)) {
      EXPECT_EQ(std::to_string(a.step) + "/" + std::to_string(a.steps), n1 + "/" + n2) << row;
    }
    EXPECT_EQ(a.steps == 0 ? "unchanged" : a.stepText, want) << row;
  }
}

TEST(Output, TheLineRingKeepsADequesOrder) {
  // Random operations on the ring and on a deque, compared after each; the ring wraps, grows
  // while wrapped and turns its oldest line into its newest, with the storage that line had.
  std::mt19937 rng(11);
  LineRing ring{""};
  std::deque<std::string> want{""};
  size_t most = 0;  // the ring has grown several times over
  for (int op = 0; op < 20000; op++) {
    std::string line(rng() % 40, static_cast<char>('a' + op % 26));
    switch (rng() % 8) {
      case 0:
      case 1: ring.push_back(line), want.push_back(line); break;
      case 2: {
        std::string& added = ring.emplace_back();
        EXPECT_TRUE(added.empty());
        added = line, want.emplace_back() = line;
        break;
      }
      case 3:
      case 4:
        if (!want.empty()) ring.pop_front(), want.pop_front();
        break;
      case 5:
      case 6:
        if (!want.empty()) {
          size_t had = ring.front().capacity();
          std::string& newest = ring.rotate();
          EXPECT_TRUE(newest.empty());
          EXPECT_EQ(newest.capacity(), had);
          want.pop_front(), want.emplace_back();
          ring.back() = line, want.back() = line;
        }
        break;
      default:
        if (rng() % 50 == 0) ring.assign(rng() % 3, line), want.assign(ring.size(), line);
        break;
    }
    ASSERT_EQ(ring.size(), want.size());
    most = std::max(most, want.size());
    ASSERT_TRUE(std::equal(want.begin(), want.end(), ring.begin(), ring.end())) << op;
    ASSERT_TRUE(std::equal(want.rbegin(), want.rend(), ring.rbegin(), ring.rend())) << op;
    if (!want.empty()) {
      ASSERT_EQ(ring[want.size() / 2], want[want.size() / 2]);
    }
  }
  EXPECT_GT(most, 200u);
}

TEST(Output, SpecialBytesAnywhereInALongRun) {
  // Plain runs are scanned many bytes at a time: a tab, a UTF-8 letter, a stray byte, DEL, a
  // control or an escape sequence must be seen at every position.
  const std::pair<std::string, std::string> specials[] = {
      {"\t", "    "}, {"\xc3\xa9", "\xc3\xa9"}, {"\xff", "\xef\xbf\xbd"}, {"\x7f", ""},
      {"\x1f", ""},   {"\x1b[1m", ""}};
  for (size_t at = 0; at < 70; at++) {
    for (const auto& [in, shown] : specials) {
      Output a;
      a.out(std::string(at, 'a') + in + std::string(69 - at, 'b') + "\nxy\rz");
      ASSERT_EQ(a.lines.size(), 2u);
      EXPECT_EQ(a.lines[0], std::string(at, 'a') + shown + std::string(69 - at, 'b')) << at;
      EXPECT_EQ(a.lines[1], "z");
    }
  }
}

TEST(Output, BoundedWhateverTheSetupPrints) {
  Output a;
  std::string many;
  for (int i = 0; i < 6000; i++) many += "line " + std::to_string(i) + "\n";
  a.out(many);
  ASSERT_EQ(a.lines.size(), 5000u);
  EXPECT_EQ(a.lines.front(), "line 1001");
  EXPECT_EQ(a.lines.back(), "");
  std::string huge(1 << 20, 'z');
  for (int i = 0; i < 100; i++) a.out(huge);  // 100 MB without a line end
  EXPECT_LE(a.lines.back().size(), 65536u);
  a.out("\n");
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
    got += builds::takeWhole(carry, text.substr(0, cut));
    got += builds::takeWhole(carry, text.substr(cut));
    got += carry;
    EXPECT_EQ(term::Clean(got.substr(0, got.size())), whole) << "cut at " << cut;
    std::string cleaned;
    carry.clear();
    cleaned += term::Clean(builds::takeWhole(carry, text.substr(0, cut)));
    cleaned += term::Clean(builds::takeWhole(carry, text.substr(cut)));
    cleaned += term::Clean(carry);
    EXPECT_EQ(cleaned, whole) << "cut at " << cut;
  }
}

namespace {

// The screen lines once the bytes have arrived in the given pieces, passed on as the build
// task passes a setup's reads: held back where a piece ends mid-sequence, cleaned, then out.
std::vector<std::string> screenLines(const std::vector<std::string>& pieces,
                                     size_t* mostHeld = nullptr) {
  Output a;
  for (const std::string& p : pieces) {
    a.take(p);
    if (mostHeld) *mostHeld = std::max(*mostHeld, a.held().size());
  }
  a.takeRest();
  return {a.lines.begin(), a.lines.end()};
}

}  // namespace

TEST(Output, RealToolsShowTheSameLinesForEverySplit) {
  struct Case {
    const char* file;
    std::vector<std::string> want;  // the lines, or empty to check only that no junk shows
  } cases[] = {
      {"gcc-colours-and-links.txt", {}},
      {"ninja-status.txt", {"[3/3] Making c", ""}},
      {"spinner-and-tput.txt", {"Working done", "bold plain", "xy", "end", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string text = slurp(std::string(FIXTURES) + "/output/" + c.file);
    ASSERT_FALSE(text.empty());
    std::vector<std::string> whole = screenLines({text});
    if (!c.want.empty()) {
      EXPECT_EQ(whole, c.want);
    }
    for (const std::string& l : whole) {
      for (unsigned char ch : l)
        ASSERT_TRUE(ch >= 0x20 && ch != 0x7f) << "a control byte on screen in " << l;
    }
    for (size_t cut = 0; cut <= text.size(); cut++)
      ASSERT_EQ(screenLines({text.substr(0, cut), text.substr(cut)}), whole) << "cut at " << cut;
    // Byte by byte, the hardest split of all.
    std::vector<std::string> bytes;
    for (char ch : text) bytes.emplace_back(1, ch);
    EXPECT_EQ(screenLines(bytes), whole);
  }
  // gcc's diagnostics keep every line and their words, without the hyperlinks' addresses.
  std::vector<std::string> gcc =
      screenLines({slurp(std::string(FIXTURES) + "/output/gcc-colours-and-links.txt")});
  std::string all;
  for (const std::string& l : gcc) all += l + "\n";
  EXPECT_NE(all.find("warning: initialization of \xe2\x80\x98int\xe2\x80\x99 from"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("[-Wint-conversion]"), std::string::npos) << all;
  EXPECT_EQ(all.find("https://"), std::string::npos) << all;
}

TEST(Output, TheLogHoldsTheCleanedTextWithEveryCRALineEnd) {
  // The build log gets what the cleaner makes of each read, a CR LF as one line end and a CR
  // alone as one too, whatever the reads: cut each text in two everywhere.
  std::vector<std::string> texts = {"a\r\x1b[K\nb\r\n",
                                    "50%\r\x1b[3C75%\r\n",
                                    "x\r\x1b[5;1Hy\x1b[2;1H\n",
                                    "\xc3\x1b[mz\xe2\x82\x1b]0;t\x07\xac\n",
                                    "a\r\r\nb\rc\r",
                                    "\x1b]0;a\rb\x07"
                                    "c\td\x07\b\x7f\n",
                                    "Setup \x1b[1mstopped:\x1b[0m x\r\n"};
  for (const char* f : {"gcc-colours-and-links.txt", "ninja-status.txt", "spinner-and-tput.txt"})
    texts.push_back(slurp(std::string(FIXTURES) + "/output/" + f));
  auto lineEnds = [](std::string s) {
    std::replace(s.begin(), s.end(), '\r', '\n');
    return s;
  };
  TempDir tmp;
  for (const std::string& text : texts) {
    for (size_t cut = 0; cut <= text.size(); cut++) {
      Output a;
      LogWriter log;
      log.open(*os::openTrunc(tmp.path() + "/b.log", 0666));
      std::string want, carry;
      for (std::string_view piece :
           {std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)}) {
        log.gather([&](std::string* g) { a.take(piece, g); });
        want += lineEnds(term::Clean(builds::takeWhole(carry, piece)));
      }
      log.gather([&](std::string* g) { a.takeRest(g); });
      want += lineEnds(term::Clean(carry));
      ASSERT_TRUE(log.close());
      ASSERT_EQ(slurp(tmp.path() + "/b.log"), want)
          << testing::PrintToString(text) << " cut at " << cut;
    }
  }
}

TEST(Output, ControlBytesAndWhatIsHeldBack) {
  EXPECT_EQ(screenLines({"a\x07"
                         "b\x0e\x0f"
                         "c\x7f"
                         "d\x01\n"}),
            (std::vector<std::string>{"abcd", ""}));
  EXPECT_EQ(screenLines({"\xc3\xa9t\xc3\xa9\b\b!\n\b\bx"}),
            (std::vector<std::string>{"\xc3\xa9!", "x"}));
  // A carriage return followed by nothing but sequences that vanish: held back only so far,
  // then passed on on its own; the line end that follows it keeps the line.
  std::string flood = "text\r";
  for (int i = 0; i < 250000; i++) flood += "\x1b[K";
  std::vector<std::string> pieces;
  for (size_t at = 0; at < flood.size(); at += 4096) pieces.push_back(flood.substr(at, 4096));
  pieces.push_back("\nmore\n");
  size_t most = 0;
  EXPECT_EQ(screenLines(pieces, &most), (std::vector<std::string>{"text", "more", ""}));
  // A CR before a CR LF, as a terminal's echo of "\r\n" gives, keeps the line; text after a CR
  // writes it anew, also in the next read.
  EXPECT_EQ(screenLines({"[3/3] Making c\r\r\n"}),
            (std::vector<std::string>{"[3/3] Making c", ""}));
  EXPECT_EQ(screenLines({"50%\r", "\x07", "75%\r"}), (std::vector<std::string>{"75%"}));
  EXPECT_LE(most, 8192u);
}

TEST(Output, TheFailureMarkerIsFoundWhereverTheReadsFall) {
  // The marker whole, broken by a control that shows nothing, rebuilt by a backspace, a near
  // miss, and on the line under way when the output ends; each cut in two reads. The reason is
  // what follows the marker on the last line that holds it.
  const struct {
    std::string text, lastStop, reason;
  } cases[] = {
      {"a\nSetup stopped: x\nb\n", "Setup stopped: x", "x"},
      {"a\nSetup\x07 stopped: x\nb\n", "Setup stopped: x", "x"},
      {"a\nSetup stoppedY\b: x\nb\n", "Setup stopped: x", "x"},
      {"Setup stopped: x\nSetup stopped: y\nSetup stopp\n", "Setup stopped: y", "y"},
      {"Setup stopped\nSetup\tstopped: x\n", "", ""},
      {"Setup stopped: x\nSetup stopped:  no line end  ", "Setup stopped: x", "no line end"},
  };
  for (const auto& c : cases) {
    for (size_t cut = 0; cut <= c.text.size(); cut++) {
      Output a;
      a.take(c.text.substr(0, cut));
      a.take(c.text.substr(cut));
      a.takeRest();
      EXPECT_EQ(a.lastStop, c.lastStop) << testing::PrintToString(c.text) << " cut at " << cut;
      EXPECT_EQ(a.stopReason(), c.reason) << testing::PrintToString(c.text) << " cut at " << cut;
    }
  }
}

TEST(Output, SplitsThatTheFuzzerFound) {
  // A character broken off by a sequence, a CR inside a string command, a CR before a string
  // command that the next read ends, and before one that holds a CR of its own: each cut of
  // each gives the lines of one read.
  for (std::string text :
       {std::string("uh\xf0\xa8\x9f\x1b[?25l\x98\x80"), std::string("t\x1bP\r\x1bK\x1b[K\x1b[Ku"),
        std::string("[l0\r\x1bP\x02"
                    "a\x1b[3\nb"),
        std::string("[l0\r\x1bP\x02l0\r\x1b\n")}) {
    std::vector<std::string> whole = screenLines({text});
    for (size_t cut = 0; cut <= text.size(); cut++)
      EXPECT_EQ(screenLines({text.substr(0, cut), text.substr(cut)}), whole)
          << testing::PrintToString(text) << " cut at " << cut;
  }
}

TEST(Output, SequencesLongerThanWhatIsHeldBackGoWholeAcrossReads) {
  // Sequences far longer than a read, each between text, cut in two at many places: the
  // screen and the log are what one read gives.
  const std::string digits(6000, '7'), zeros(6000, '0');
  const std::string texts[] = {
      "a\x1b]0;" + std::string(9000, 't') +
          "\x07"
          "b\n",                                           // a long title
      "a\x1b]8;;" + std::string(9000, 'u') + "\x1b\\b\n",  // a long link, ESC \ ends it
      "a\x1b[" + zeros + "5Cb\n",                          // 5 blanks after many zeros
      "a\x1b[" + digits + "Cb\n",                          // a count past any number
      "a\x1b[" + digits + ";1Hb\n",                        // a line end
      "a\x1b[3;" + zeros + "1Hb\n",                        // not a line end: "0...01"
      "a\x1b[" + std::string(6000, ';') + "Cb\n",          // nothing
      "a\x1b[1" + std::string(6000, ' ') + "mb\n",         // intermediates
      "a\x1b" + std::string(6000, '(') + "Bb\n",           // a long short escape
      "a\x1bP" + std::string(9000, 'd') +
          "\x1b"
          "\x1b[2Cb\n",  // a string cut by a new ESC
  };
  TempDir tmp;
  for (const std::string& text : texts) {
    std::vector<std::string> whole = screenLines({text});
    for (size_t cut : {size_t{3}, size_t{4}, size_t{5}, size_t{4100}, text.size() - 5,
                       text.size() - 4, text.size() - 3}) {
      SCOPED_TRACE(text.substr(0, 12) + "... cut at " + std::to_string(cut));
      std::vector<std::string> pieces;
      // Reads of 4096 bytes, as the build reads the terminal, with one cut elsewhere.
      for (std::string_view rest = text; !rest.empty();) {
        size_t n = std::min<size_t>(rest.size(), pieces.empty() ? cut : 4096);
        pieces.emplace_back(rest.substr(0, n));
        rest.remove_prefix(n);
      }
      size_t most = 0;
      EXPECT_EQ(screenLines(pieces, &most), whole);
      EXPECT_LE(most, 8192u);
      Output a;
      LogWriter log;
      log.open(*os::openTrunc(tmp.path() + "/b.log", 0666));
      for (const std::string& p : pieces) log.gather([&](std::string* g) { a.take(p, g); });
      log.gather([&](std::string* g) { a.takeRest(g); });
      ASSERT_TRUE(log.close());
      EXPECT_EQ(slurp(tmp.path() + "/b.log"), term::Clean(text));
    }
  }
}

TEST(LogWriter, WhatCameIsOnTheDiskSoonWithNothingAfterIt) {
  // A setup that prints a question and waits: its last line must not wait in memory for more
  // output that never comes.
  TempDir tmp;
  std::string path = tmp.path() + "/b.log";
  LogWriter log;
  log.open(*os::openTrunc(path, 0666));
  for (const char* line : {"first line\n", "Overwrite the old build? [y/N] "}) {
    auto at = std::chrono::steady_clock::now();
    log.append(line);
    while (slurp(path).find(line) == std::string::npos &&
           std::chrono::steady_clock::now() - at < std::chrono::seconds(5))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(std::chrono::steady_clock::now() - at, std::chrono::milliseconds(500)) << line;
  }
  ASSERT_TRUE(log.close());
  EXPECT_EQ(slurp(path), "first line\nOverwrite the old build? [y/N] ");
}

}  // namespace brasken
