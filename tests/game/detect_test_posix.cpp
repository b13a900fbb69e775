// Finding the game on POSIX systems: Steam's libraries under the home folder, no registry, and
// patterns that respect case as the file system does.
#include <gtest/gtest.h>

#include "game/manifest.h"
#include "game/steam_library.h"
#include "platform/glob.h"
#include "platform/os.h"
#include "platform/registry.h"
#include "testutil.h"

namespace brasken {

// Steam installs are looked for under HOME, so a temporary HOME with two made-up installs, one
// native and one Flatpak, decides the whole result.
TEST(Detect, SteamLibrariesOfAFakeHome) {
  TempDir tmp;
  ScopedEnv env({{"HOME", tmp.path()}});
  std::string native = tmp.mkdir(".local/share/Steam");
  std::string flatpak = tmp.mkdir(".var/app/com.valvesoftware.Steam/.local/share/Steam");
  // The library file is laid out unevenly on purpose: tabs and spaces between key and value, a
  // block on one line, and quotes escaped inside a path.
  tmp.write(
      ".local/share/Steam/steamapps/libraryfolders.vdf",
      "\"libraryfolders\"\n{\n  \"0\"\n  {\n    \"path\"\t\t\"" + native +
          "\"\n  }\n  \"1\"\n  {\n    \"path\"  \"/mnt/Spiele Bibliothek\"\n"
          "    \"label\" \"\"\n  }\n  \"2\" { \"path\" \"/mnt/the \\\"best\\\" games\" }\n}\n");
  // The length of 24 keeps the NUL byte, where a plain C string would end after two bytes. The
  // reader has to get past those bytes to the last "path", and the capitalised "Path" must not
  // count as one.
  tmp.write(".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf",
            "\"libraryfolders\" { \"1\" { \"path\" \"D:\\\\Games\\\\Steam\" \"Path\" \"no\" } }" +
                std::string("\xff\xfe\x00garbage\"path\" \"\xc3\xa9t\xc3\xa9\"", 24));
  // The native folder comes twice, first as the install itself and then as entry "0" of its own
  // library file. Duplicates stay, and each install is followed by its libraries.
  std::vector<std::string> want = {native,
                                   native,
                                   "/mnt/Spiele Bibliothek",
                                   "/mnt/the \"best\" games",
                                   flatpak,
                                   "D:\\Games\\Steam",
                                   "\xc3\xa9t\xc3\xa9"};
  EXPECT_EQ(game::steamLibraries(), want);

  manifest m;
  m.Game.Files = {"game.exe"};
  m.Game.Steam = "The Game";
  // The libraries are listed, but none holds the game's file yet, so both halves of the pair are
  // empty.
  EXPECT_EQ(m.findGame(), (std::pair<std::string, std::string>{}));
  tmp.write(
      ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/The Game/game.exe");
  EXPECT_EQ(m.findGame(),
            (std::pair<std::string, std::string>{flatpak + "/steamapps/common/The Game",
                                                 "Found in your Steam library"}));
  m.Game.Steam = "";
  EXPECT_EQ(m.findGame().first, "");
}

TEST(Detect, NoSteamAndNoRegistryOutsideWindows) {
  TempDir tmp;
  ScopedEnv env({{"HOME", tmp.path()}});
  EXPECT_TRUE(game::steamLibraries().empty());
  EXPECT_EQ(os::regValue("HKLM\\SOFTWARE\\X\\path").value_or(""), "");
  tmp.write(".steam/root");  // a file where the folder belongs is no Steam install
  EXPECT_TRUE(game::steamLibraries().empty());
}

TEST(Detect, GlobIsCaseSensitive) {
  TempDir tmp;
  tmp.write("b/Game.sh");
  tmp.write("b/game.sh");
  tmp.write("b/Gamex.cmd");
  tmp.write("b/sub/Game.sh");
  // The lower-case game.sh is left out, and so is sub/Game.sh, since a star stays within one
  // folder. The comparison also fixes the order of the results.
  EXPECT_EQ(os::glob(os::join({tmp.path(), "b", "G*"})),
            (std::vector<std::string>{tmp.path() + "/b/Game.sh", tmp.path() + "/b/Gamex.cmd"}));
  // A star in the middle stands for one folder name, here b.
  EXPECT_EQ(os::glob(os::join({tmp.path(), "*", "sub", "Game.sh"})),
            (std::vector<std::string>{tmp.path() + "/b/sub/Game.sh"}));
  EXPECT_TRUE(os::glob(os::join({tmp.path(), "b", "[G"})).empty());
  EXPECT_TRUE(os::glob(os::join({tmp.path(), "missing", "*"})).empty());
  // A path without wildcards comes back as itself when it exists.
  EXPECT_EQ(os::glob(os::join({tmp.path(), "b"})), (std::vector<std::string>{tmp.path() + "/b"}));
}

}  // namespace brasken
