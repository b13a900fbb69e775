/*
 * Checks how the launcher's state turns into JSON text and back, then how an App picks its folders
 * and first screen from it. The first two tests work on strings alone through encodeState and
 * decodeState. The others share a fixture that points the home and configuration folders into a
 * temporary one, write a state file there, and call load with a small manifest. The last follows
 * the opposite path, from save to the file that built reads.
 */
#include "state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app.h"
#include "os.h"
#include "testutil.h"

TEST(State, FileBytes) {
  state st;
  st.Root = "C:\\Users\\Zoë\\brasken";
  st.Game = "<a> & \"b\"\u2028\u2029\t";
  EXPECT_EQ(encodeState(st),
            "{\n"
            "  \"root\": \"C:\\\\Users\\\\Zoë\\\\brasken\",\n"
            "  \"game\": \"\\u003ca\\u003e \\u0026 \\\"b\\\"\\u2028\\u2029\\t\",\n"
            "  \"built\": \"\",\n"
            "  \"picked\": null\n"
            "}");
  // An unset Picked is written as null and an empty list as [], so the two stay distinct in the
  // file.
  st = state{};
  st.Picked = std::vector<std::string>{};
  EXPECT_EQ(encodeState(st), "{\n  \"root\": \"\",\n  \"game\": \"\",\n  \"built\": \"\",\n  \"picked\": []\n}");
  st.Picked = std::vector<std::string>{"web", "3ds"};
  st.Built = "abc";
  EXPECT_EQ(encodeState(st),
            "{\n  \"root\": \"\",\n  \"game\": \"\",\n  \"built\": \"abc\",\n  \"picked\": [\n"
            "    \"web\",\n    \"3ds\"\n  ]\n}");
  // The byte 0xff is not valid UTF-8 and becomes U+FFFD; the control byte 0x01 is kept, escaped.
  st.Game = std::string("bad\xff\x01", 5);
  EXPECT_NE(encodeState(st).find("\"bad\\ufffd\\u0001\""), std::string::npos);
}

TEST(State, RoundTripAndReadingRules) {
  state st;
  st.Root = "/r";
  st.Game = "/g";
  st.Built = "c";
  st.Picked = std::vector<std::string>{"x"};
  state back;
  EXPECT_FALSE(decodeState(encodeState(st), back));
  EXPECT_EQ(back.Root, "/r");
  EXPECT_EQ(back.Picked, st.Picked);

  // Absent keys keep their defaults; null keeps a text and empties the list; a wrong type
  // is an error that lets the other keys apply.
  state d;
  d.Root = "/default";
  d.Picked = std::vector<std::string>{"old"};
  auto err = decodeState(R"({"ROOT": null, "game": 7, "built": "b", "picked": null})", d);
  EXPECT_TRUE(err);
  EXPECT_EQ(d.Root, "/default");
  EXPECT_EQ(d.Game, "");
  EXPECT_EQ(d.Built, "b");
  EXPECT_FALSE(d.Picked.has_value());
  state junk;
  junk.Root = "/keep";
  // The closing brace is missing, so even the complete root pair must not be applied, unlike the
  // wrong type above.
  EXPECT_TRUE(decodeState("{\"root\": \"/x\"", junk));
  EXPECT_EQ(junk.Root, "/keep");
}

class LoadTest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Must stay below tmp: members are initialised in order of declaration, and this one uses the
  // folder's path.
  ScopedEnv env{{{"HOME", tmp.path() + "/home"}, {"XDG_CONFIG_HOME", tmp.path() + "/config"}}};
  std::string statePath() { return tmp.path() + "/config/brasken-launcher/game.json"; }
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
  // Cuts the written file's path back to the game folder: the 6 extra characters are "/saved".
  std::string saved = tmp.write("saved/data/game.exe").substr(0, tmp.path().size() + 6);
  std::string root = tmp.path() + "/root";

  // 1. the saved folder that passes the test.
  tmp.write("config/brasken-launcher/game.json", "{\"game\": \"" + saved + "\", \"root\": \"" + root + "\"}");
  // One App serves all four loads, so each must also replace what the previous one found.
  App a;
  a.load(m);
  EXPECT_EQ(a.st.Game, saved);
  EXPECT_EQ(a.found, "The folder you chose before");
  EXPECT_EQ(a.st.Root, root);
  EXPECT_EQ(a.repoDir(), root + "/game");
  EXPECT_EQ(a.stPath, statePath());
  EXPECT_EQ(a.accent, rgb(0x3c9a2e));
  EXPECT_EQ(a.scr, scStart);

  // 2. a saved folder that fails, with a copy in the build folder.
  tmp.write("config/brasken-launcher/game.json", "{\"game\": \"/nowhere\", \"root\": \"" + root + "\"}");
  tmp.write("root/game/game/data/game.exe");
  a.load(m);
  EXPECT_EQ(a.st.Game, root + "/game/game");
  EXPECT_EQ(a.found, "Already in the build folder");

  // 3. nowhere: the search gives nothing, the saved folder is dropped.
  tmp.write("config/brasken-launcher/game.json", "{\"game\": \"/nowhere\"}");
  a.load(m);
  EXPECT_EQ(a.st.Game, "");
  EXPECT_EQ(a.found, "");
  EXPECT_EQ(a.st.Root, tmp.path() + "/home/brasken");

  // 4. the Steam library of the search.
  m.Game.Steam = "Game Dir";
  tmp.write("home/.local/share/Steam/steamapps/common/Game Dir/data/game.exe");
  a.load(m);
  EXPECT_EQ(a.st.Game, tmp.path() + "/home/.local/share/Steam/steamapps/common/Game Dir");
  EXPECT_EQ(a.found, "Found in your Steam library");
}

TEST_F(LoadTest, LaunchersOpenTheDoneScreenAndAccentFallsBack) {
  manifest m = gameManifest();
  m.Accent = "#nothex";
  // With no state file the root is home/brasken, and Game.sh in its game folder matches the
  // manifest's "Game*".
  tmp.write("home/brasken/game/Game.sh", "echo");
  App a;
  a.load(m);
  EXPECT_EQ(a.scr, scDone);
  EXPECT_EQ(a.accent, rgb(0xd0342c));
}

TEST_F(LoadTest, RootEmptyAndNullDiffer) {
  manifest m = gameManifest();
  App a;
  tmp.write("config/brasken-launcher/game.json", R"({"root": ""})");
  a.load(m);
  EXPECT_EQ(a.repoDir(), "game");
  tmp.write("config/brasken-launcher/game.json", R"({"root": null, "game": "x"})");
  a.load(m);
  EXPECT_EQ(a.st.Root, tmp.path() + "/home/brasken");
}

TEST_F(LoadTest, SaveWritesTheFileWholeAndBuiltReadsIt) {
  manifest m = gameManifest();
  App a;
  a.load(m);
  a.st.Built = "c0ffee";
  a.save();
  std::string text = slurp(statePath());
  EXPECT_EQ(text, encodeState(a.st));
  struct stat sb;
  ASSERT_EQ(stat(statePath().c_str(), &sb), 0);
  // The umask can only be read by setting it, so the lambda puts it back at once. A umask of 077
  // gives 0600 here.
  EXPECT_EQ(sb.st_mode & 0777, 0644u & ~[] { mode_t u = umask(0); umask(u); return u; }());
  // Only the state file is left in the folder: no temporary file stays behind.
  EXPECT_EQ(listDir(tmp.path() + "/config/brasken-launcher").size(), 1u);
  EXPECT_TRUE(built("owner/game"));
  // Only the repository's last part picks the file, so another owner and a trailing slash still
  // reach game.json.
  EXPECT_TRUE(built("other/game/"));
  EXPECT_FALSE(built("owner/missing"));
  tmp.write("config/brasken-launcher/empty.json", R"({"built": ""})");
  tmp.write("config/brasken-launcher/broken.json", R"({"built": "x")");
  EXPECT_FALSE(built("o/empty"));
  EXPECT_FALSE(built("o/broken"));
}
