// Finding the game on Windows: registry values (seeded with the system's own `reg`), Steam's
// install folder from the registry and its library file, and patterns over Windows paths.
#include <gtest/gtest.h>

#include "base/text.h"
#include "game/manifest.h"
#include "game/steam_library.h"
#include "platform/glob.h"
#include "platform/os.h"
#include "platform/registry.h"
#include "testutil.h"

namespace brasken {

namespace {

// Runs the system's reg with the arguments after the program name and expects status 0. It returns
// void because ASSERT_EQ needs that; a failed assertion leaves this helper only, and the calling
// test goes on.
void reg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"reg"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcResult r = runProgram(argv);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace

// Writes real values under one key of the current user and reads each back with a single text, the
// key path followed by a backslash and the value's name.
TEST(DetectWindows, RegistryValues) {
  TempDir tmp;
  // The 150 extra characters and the umlaut make the stored text both long and non-ASCII, and it
  // must come back unchanged.
  std::string folder = tmp.mkdir("Gäme Folder on a long path " + std::string(150, 'x'));
  const std::string key = "HKCU\\Software\\BraskenTest";
  reg({"add", key, "/v", "path", "/t", "REG_SZ", "/d", folder, "/f"});
  reg({"add", key, "/v", "expand", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\x", "/f"});
  reg({"add", key, "/v", "number", "/t", "REG_DWORD", "/d", "7", "/f"});
  // With /ve the data goes into the subkey's unnamed value. The delete at the end takes this
  // subkey away together with its parent.
  reg({"add", key + "\\Sub", "/ve", "/d", "default value", "/f"});
  EXPECT_EQ(os::regValue(key + "\\path").value_or(""), folder);
  EXPECT_EQ(os::regValue(key + "\\expand").value_or(""), "%SystemRoot%\\x");  // left as stored
  EXPECT_EQ(os::regValue(key + "\\number").value_or(""), "");                 // not a text
  EXPECT_EQ(os::regValue(key + "\\missing").value_or(""), "");
  EXPECT_EQ(os::regValue("HKCU\\Software\\NoSuchKeyHere\\path").value_or(""), "");
  // An unknown root key yields no text, just like a missing key or value.
  EXPECT_EQ(os::regValue("HKXX\\Software\\BraskenTest\\path").value_or(""), "");
  EXPECT_EQ(os::regValue("nobackslash").value_or(""), "");

  // The manifest's registry places find the game there.
  tmp.write("Gäme Folder on a long path " + std::string(150, 'x') + "/GAME.EXE");
  manifest m;
  m.Game.Files = {"game.exe"};
  // The first place does not exist, so the search has to move on to the second. The file there is
  // GAME.EXE, found as game.exe because the file system ignores case.
  m.Game.Registry = {"HKLM\\SOFTWARE\\BraskenTestMissing\\path", key + "\\path"};
  auto found = m.findGame();
  EXPECT_EQ(found.first, folder);
  reg({"delete", key, "/f"});
}

// The registry gives Steam's install folder, whose library file leads on to a second library, and
// the game is installed only in that second one.
TEST(DetectWindows, SteamFromTheRegistryAndItsLibraryFile) {
  TempDir tmp;
  std::string steam = tmp.mkdir("Steam");
  std::string other = tmp.mkdir("D drive/SteamLibrary");
  // Backslashes are doubled because the library file uses them as escapes; the reader turns each
  // pair back into one.
  tmp.write("Steam/steamapps/libraryfolders.vdf",
            "\"libraryfolders\"\n{\n  \"0\"\n  {\n    \"path\"\t\t\"" +
                text::replaceAll(steam, "\\", "\\\\") + "\"\n  }\n  \"1\"\n  {\n    \"path\"  \"" +
                text::replaceAll(other, "\\", "\\\\") + "\"\n  }\n}\n");
  reg({"add", "HKCU\\Software\\Valve\\Steam", "/v", "SteamPath", "/t", "REG_SZ", "/d", steam,
       "/f"});
  std::vector<std::string> libs = game::steamLibraries();
  // The machine may offer further libraries, so only the first three are fixed. ASSERT stops the
  // test here if the indexes below would run past the end.
  ASSERT_GE(libs.size(), 3u);
  EXPECT_EQ(libs[0], steam);
  // The install folder appears again because entry "0" of its own library file names it.
  EXPECT_EQ(libs[1], steam);
  EXPECT_EQ(libs[2], other);

  manifest m;
  m.Game.Files = {"game.exe"};
  m.Game.Steam = "The Game";
  tmp.write("D drive/SteamLibrary/steamapps/common/The Game/Game.EXE");
  EXPECT_EQ(m.findGame(), (std::pair<std::string, std::string>{
                              os::join({other, "steamapps", "common", "The Game"}),
                              "Found in your Steam library"}));
  // With /v only the SteamPath value is deleted, and the key itself stays.
  reg({"delete", "HKCU\\Software\\Valve\\Steam", "/v", "SteamPath", "/f"});
}

TEST(DetectWindows, GlobOnWindowsPaths) {
  TempDir tmp;
  tmp.write("b/Game.cmd");
  tmp.write("b/other.bat");
  tmp.write("b/sub/Game.lnk");
  // Patterns match names as written, as on other systems.
  EXPECT_EQ(os::glob(os::join({tmp.path(), "b", "G*"})),
            (std::vector<std::string>{os::join({tmp.path(), "b", "Game.cmd"})}));
  // The star has to match the folder b, and the parts after it are then followed down to the file.
  EXPECT_EQ(os::glob(os::join({tmp.path(), "*", "sub", "Game.lnk"})),
            (std::vector<std::string>{os::join({tmp.path(), "b", "sub", "Game.lnk"})}));
  // The file system would accept g for G, but the pattern does not, so Game.cmd is not found.
  EXPECT_TRUE(os::glob(os::join({tmp.path(), "b", "g*"})).empty());
  EXPECT_TRUE(os::glob(os::join({tmp.path(), "missing", "*"})).empty());
}

}  // namespace brasken
