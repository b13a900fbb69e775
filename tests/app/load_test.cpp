// Installing a game in the record: the order in which its folder is chosen, the screen it
// opens on, its accent, and its state file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/app.h"
#include "platform/os.h"
#include "testutil.h"

namespace brasken {

class LoadTest : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv env{
      {{homeVar, os::join({tmp.path(), "home"})}, {configVar, os::join({tmp.path(), "config"})}}};
  std::string statePath() {
    return os::join({tmp.path(), "config", "brasken-launcher", "game.json"});
  }
  // A path as JSON text holds it: backslashes doubled.
  static std::string quoted(const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == '\\') out += '\\';
      out += c;
    }
    return out;
  }
  manifest gameManifest() {
    manifest m;
    m.Repo = "owner/game";
    m.Accent = "#3c9a2e";
    m.Game.Files = {"data/game.exe"};
    m.Play = "Game*";
    return m;
  }
};

TEST_F(LoadTest, OrderOfChoice) {
  manifest m = gameManifest();
  tmp.write("saved/data/game.exe");
  std::string saved = os::join({tmp.path(), "saved"});
  std::string root = os::join({tmp.path(), "root"});

  // 1. the saved folder that passes the test.
  tmp.write("config/brasken-launcher/game.json",
            "{\"game\": \"" + quoted(saved) + "\", \"root\": \"" + quoted(root) + "\"}");
  App a;
  a.load(m);
  EXPECT_EQ(a.st.Game, saved);
  EXPECT_EQ(a.found, "The folder you chose before");
  EXPECT_EQ(a.st.Root, root);
  EXPECT_EQ(a.repoDir(), os::join({root, "game"}));
  EXPECT_EQ(a.stPath, statePath());
  EXPECT_EQ(a.accent, ui::rgb(0x3c9a2e));
  EXPECT_EQ(a.scr(), scStart);

  // 2. a saved folder that fails, with a copy in the build folder.
  tmp.write("config/brasken-launcher/game.json",
            "{\"game\": \"/nowhere\", \"root\": \"" + quoted(root) + "\"}");
  tmp.write("root/game/game/data/game.exe");
  a.load(m);
  EXPECT_EQ(a.st.Game, os::join({root, "game", "game"}));
  EXPECT_EQ(a.found, "Already in the build folder");

  // 3. nowhere: the search gives nothing, the saved folder is dropped.
  tmp.write("config/brasken-launcher/game.json", "{\"game\": \"/nowhere\"}");
  a.load(m);
  EXPECT_EQ(a.st.Game, "");
  EXPECT_EQ(a.found, "");
  EXPECT_EQ(a.st.Root, os::join({tmp.path(), "home", "brasken"}));

  // 4. the Steam library of the search (Windows finds Steam through the registry, which the
  // detection tests of that system seed).
  if (windows) return;
  m.Game.Steam = "Game Dir";
  tmp.write("home/.local/share/Steam/steamapps/common/Game Dir/data/game.exe");
  a.load(m);
  EXPECT_EQ(a.st.Game, tmp.path() + "/home/.local/share/Steam/steamapps/common/Game Dir");
  EXPECT_EQ(a.found, "Found in your Steam library");
}

TEST_F(LoadTest, LaunchersOpenTheDoneScreenAndAccentFallsBack) {
  manifest m = gameManifest();
  m.Accent = "#nothex";
  tmp.write(windows ? "home/brasken/game/Game.cmd" : "home/brasken/game/Game.sh", "echo");
  App a;
  a.load(m);
  EXPECT_EQ(a.scr(), scDone);
  EXPECT_EQ(a.accent, ui::rgb(0xd0342c));
}

TEST_F(LoadTest, RootEmptyAndNullDiffer) {
  manifest m = gameManifest();
  App a;
  tmp.write("config/brasken-launcher/game.json", R"({"root": ""})");
  a.load(m);
  EXPECT_EQ(a.repoDir(), "game");
  tmp.write("config/brasken-launcher/game.json", R"({"root": null, "game": "x"})");
  a.load(m);
  EXPECT_EQ(a.st.Root, os::join({tmp.path(), "home", "brasken"}));
}

TEST_F(LoadTest, SaveWritesTheFileWholeAndBuiltReadsIt) {
  manifest m = gameManifest();
  App a;
  a.load(m);
  a.st.Built = "c0ffee";
  a.save();
  std::string text = slurp(statePath());
  EXPECT_EQ(text, game::encodeState(a.st));
  auto perms = std::filesystem::status(std::filesystem::u8path(statePath())).permissions();
  if (windows) {
    // Windows keeps only a read-only flag: the file must stay writable.
    EXPECT_NE(perms & std::filesystem::perms::owner_write, std::filesystem::perms::none);
  } else {
    EXPECT_EQ(
        static_cast<unsigned>(perms) & 0777, 0644u & ~[] {
          mode_t u = umask(0);
          umask(u);
          return u;
        }());
  }
  // Only the state file is left in the folder: no temporary file stays behind.
  EXPECT_EQ(os::listDir(os::dirOf(statePath())).size(), 1u);
  EXPECT_TRUE(game::built("owner/game"));
  EXPECT_TRUE(game::built("other/game/"));
  EXPECT_FALSE(game::built("owner/missing"));
  tmp.write("config/brasken-launcher/empty.json", R"({"built": ""})");
  tmp.write("config/brasken-launcher/broken.json", R"({"built": "x")");
  EXPECT_FALSE(game::built("o/empty"));
  EXPECT_FALSE(game::built("o/broken"));
}

// A state that cannot be written loses nothing else: the record keeps it, and the diagnostics
// log says why the file is missing.
TEST_F(LoadTest, AFailedSaveIsNoted) {
  App a;
  a.load(gameManifest());
  tmp.write("blocker");
  a.stPath = os::join({tmp.path(), "blocker", "game.json"});
  a.st.Built = "c0ffee";
  a.save();
  EXPECT_EQ(a.st.Built, "c0ffee");
  std::string log = slurp(os::join({tmp.path(), "config", "brasken-launcher", "launcher.log"}));
  EXPECT_NE(log.find(" saving the state " + a.stPath + ": "), std::string::npos) << log;
}

}  // namespace brasken
