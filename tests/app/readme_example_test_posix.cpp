// The README's example of a launcher for another game: its manifest and setup, read from the
// README itself, build end to end and give a Play button that starts the game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "build_fixture.h"

namespace brasken {

namespace {

// The fenced block of the given language that follows `after` in the README.
std::string readmeBlock(const std::string& after, const std::string& language) {
  std::string readme = slurp(std::string(SOURCE_ROOT) + "/README.md");
  size_t at = readme.find(after);
  if (at == std::string::npos) return "";
  size_t open = readme.find("```" + language + "\n", at);
  if (open == std::string::npos) return "";
  size_t from = open + 4 + language.size();
  size_t close = readme.find("\n```", from);
  return readme.substr(from, close - from + 1);
}

}  // namespace

TEST_F(BuildTest, TheReadmesExampleBuildsAndPlays) {
  std::string json = readmeBlock("A minimal manifest and setup", "json");
  std::string setup = readmeBlock("A minimal manifest and setup", "sh");
  ASSERT_FALSE(json.empty());
  ASSERT_FALSE(setup.empty());
  auto m = game::loadManifest(json);
  ASSERT_TRUE(m) << m.error().msg;
  repo(m->Repo, commit, "setup.sh", setup);

  a.load(*m);
  std::string played = tmp.path() + "/played";
  std::string game =
      tmp.write("Deep Halls game/deephalls", "#!/bin/sh\necho yes > '" + played + "'\n");
  ASSERT_EQ(chmod(game.c_str(), 0755), 0);
  a.st.Game = os::dirOf(game);
  a.st.Root = tmp.path() + "/root";
  ASSERT_TRUE(m->isGame(a.st.Game));
  a.build();
  ASSERT_TRUE(runToEnd());
  a.Update();
  ASSERT_EQ(a.scr(), scDone) << reason();
  EXPECT_EQ(a.session.progress().stepText, "Making the launcher");
  ASSERT_EQ(a.launchers, std::vector<std::string>{a.repoDir() + "/Deep Halls (brasken).sh"});
  EXPECT_EQ(app::playLabel(a.launchers[0]), "Play Deep Halls");

  a.play(a.launchers[0]);
  for (int i = 0; i < 500 && slurp(played).empty(); i++) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(slurp(played), "yes\n");
}

}  // namespace brasken
