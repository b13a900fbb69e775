/*
 * Feeds argument lists to app::parseFlags and compares the outcome and the filled-in Flags with a
 * table of expected values. The parser writes into the Flags it is given, so each row starts from
 * a new one with its own default for all. A second test looks at the wording instead: the problem
 * text of failed parses and the help lines in the usage text.
 */
#include "app/flags.h"

#include <gtest/gtest.h>

namespace brasken {

TEST(Flags, Table) {
  struct Case {
    std::vector<std::string> args;
    bool allDefault;
    FlagParse::Outcome outcome;
    std::string shots;
    bool build, all;
  };
  // A text flag takes the next argument even if it looks like a flag: {"-shots", "-build"} gives
  // shots "-build" and leaves build false. A boolean takes a value only after "=".
  const Case cases[] = {
      {{}, false, FlagParse::ok, "", false, false},
      {{}, true, FlagParse::ok, "", false, true},
      {{"-all"}, false, FlagParse::ok, "", false, true},
      {{"--all"}, false, FlagParse::ok, "", false, true},
      {{"-all=false"}, true, FlagParse::ok, "", false, false},
      {{"-build=false", "-all=1"}, false, FlagParse::ok, "", false, true},
      {{"-build=T"}, false, FlagParse::ok, "", true, false},
      {{"-shots", "out dir"}, false, FlagParse::ok, "out dir", false, false},
      {{"--shots=pics", "-build"}, false, FlagParse::ok, "pics", true, false},
      {{"-shots="}, false, FlagParse::ok, "", false, false},
      {{"-shots", "-build"}, false, FlagParse::ok, "-build", false, false},
      // Parsing stops at the first non-flag or after "--"; what follows is ignored.
      {{"-build", "game", "-all"}, false, FlagParse::ok, "", true, false},
      {{"--", "-build"}, false, FlagParse::ok, "", false, false},
      {{"-", "-build"}, false, FlagParse::ok, "", false, false},
      {{"-h"}, false, FlagParse::help, "", false, false},
      {{"--help"}, false, FlagParse::help, "", false, false},
      {{"-nope"}, false, FlagParse::bad, "", false, false},
      {{"-shots"}, false, FlagParse::bad, "", false, false},
      {{"-build=yes"}, false, FlagParse::bad, "", false, false},
      {{"-build", "true"}, false, FlagParse::ok, "", true, false},  // "true" is not a flag
      {{"---all"}, false, FlagParse::bad, "", false, false},
      {{"-=x"}, false, FlagParse::bad, "", false, false},
  };
  for (const auto& c : cases) {
    // Brackets keep argument boundaries visible in a failure message: "out dir" prints as [out
    // dir].
    std::string what;
    for (const auto& a : c.args) what += " [" + a + "]";
    Flags f;
    // Must precede the parse: with no arguments the preset survives, while "-all=false" overrides
    // a true one.
    f.all = c.allDefault;
    FlagParse p = app::parseFlags(c.args, f);
    EXPECT_EQ(p.outcome, c.outcome) << what;
    // For help and bad rows the remaining columns are only fillers and are not compared.
    if (c.outcome != FlagParse::ok) continue;
    EXPECT_EQ(f.shots, c.shots) << what;
    EXPECT_EQ(f.build, c.build) << what;
    EXPECT_EQ(f.all, c.all) << what;
  }
}

TEST(Flags, ProblemsAndUsageNameTheFlag) {
  // Sharing one Flags is harmless here, as only the problem texts are read.
  Flags f;
  EXPECT_NE(app::parseFlags({"-nope"}, f).problem.find("-nope"), std::string::npos);
  EXPECT_NE(app::parseFlags({"-shots"}, f).problem.find("-shots"), std::string::npos);
  EXPECT_NE(app::parseFlags({"-all=maybe"}, f).problem.find("maybe"), std::string::npos);
  std::string u = app::usage("brasken-launcher", false);
  for (const char* help : {"render each screen into this folder as a PNG, then quit",
                           "start building at once (the game found or chosen before)",
                           "the all-games launcher: open on the list of games"})
    EXPECT_NE(u.find(help), std::string::npos) << help;
}

}  // namespace brasken
