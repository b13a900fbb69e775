// What a screen reader hears without asking: a new screen's heading, a failure's reason, a
// setup's question once, and the steps no closer than the gap between two.
#include "app/announcer.h"

#include <gtest/gtest.h>

namespace brasken {

namespace {

using clock = Announcer::clock;
using std::chrono::milliseconds;

std::vector<access::Node> headed(const std::string& screenHeading) {
  access::Node title, heading;
  title.kind = heading.kind = access::Kind::heading;
  title.level = 1;
  title.name = "Marrow Vale";
  heading.level = 2;
  heading.name = screenHeading;
  return {title, heading};
}

}  // namespace

TEST(Announcer, ScreensStepsQuestionsAndReasons) {
  Announcer a;
  clock::time_point t0{};
  Progress g;
  using Said = std::vector<std::string>;
  // The start screen has no heading of its own but its first section's.
  access::Node section;
  section.kind = access::Kind::heading;
  section.level = 3;
  section.name = "YOUR GAME";
  std::vector<access::Node> start = headed("x");
  start[1] = section;
  EXPECT_EQ(a.heard(scStart, start, g, t0), Said{"YOUR GAME"});
  EXPECT_EQ(a.heard(scStart, start, g, t0 + milliseconds(40)), Said{});

  std::vector<access::Node> work = headed("Building your brasken");
  g.stepText = "Getting the source";
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(100)),
            (Said{"Building your brasken", "Getting the source"}));
  // Steps that come faster than the gap wait; the one that stands when it is over is said.
  g.steps = 3;
  g.step = 1;
  g.stepText = "Checking";
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(1000)), Said{});
  g.step = 2;
  g.stepText = "Compiling";
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(2000)), Said{});
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(3100)), Said{"Step 2 of 3:  Compiling"});
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(9000)), Said{});
  // A question is said once, at once, with what the screen says of it.
  g.asking = true;
  g.question = "Install the compiler? [y/N]";
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(9100)),
            (Said{"Install the compiler? [y/N]", "The setup is waiting for your answer."}));
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(20000)), Said{});
  g.asking = false;
  g.step = 3;
  g.stepText = "Linking";
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(20100)), Said{"Step 3 of 3:  Linking"});

  // The failure screen: its heading, then the reason.
  g.reason = "The game folder is locked";
  EXPECT_EQ(a.heard(scFail, headed("The build stopped"), g, t0 + milliseconds(21000)),
            (Said{"The build stopped", "The game folder is locked"}));
  // Back on the progress screen for another build, its start is said again.
  g = Progress{};
  g.stepText = "Getting the source";
  EXPECT_EQ(a.heard(scWork, work, g, t0 + milliseconds(21100)),
            (Said{"Building your brasken", "Getting the source"}));
}

TEST(Announcer, TheMessageLineAndWhatASearchLeaves) {
  Announcer a;
  clock::time_point t0{};
  Progress g;
  using Said = std::vector<std::string>;
  // The picker has no heading: its list says what it holds, and a search that changes it says
  // so once typing pauses.
  auto games = [](const std::string& name) {
    access::Node n;
    n.kind = access::Kind::list;
    n.name = name;
    return std::vector<access::Node>{n};
  };
  EXPECT_EQ(a.heard(scPick, games("13 games"), g, t0), Said{"13 games"});
  EXPECT_EQ(a.heard(scPick, games("4 games"), g, t0 + milliseconds(300)), Said{});
  EXPECT_EQ(a.heard(scPick, games("1 game"), g, t0 + milliseconds(600)), Said{});
  EXPECT_EQ(a.heard(scPick, games("1 game"), g, t0 + milliseconds(1100)), Said{"1 game"});
  EXPECT_EQ(a.heard(scPick, games("1 game"), g, t0 + milliseconds(5000)), Said{});
  // The message line is said when it comes, once.
  std::vector<access::Node> start = headed("x");
  EXPECT_EQ(a.heard(scStart, start, g, t0 + milliseconds(6000), "Stopped. Build again to go on."),
            (Said{"x", "Stopped. Build again to go on."}));
  EXPECT_EQ(a.heard(scStart, start, g, t0 + milliseconds(6100), "Stopped. Build again to go on."),
            Said{});
  EXPECT_EQ(a.heard(scStart, start, g, t0 + milliseconds(6200), ""), Said{});
}

}  // namespace brasken
