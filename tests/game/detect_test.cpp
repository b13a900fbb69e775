#include <gtest/gtest.h>

#include "game/manifest.h"
#include "platform/glob.h"
#include "platform/os.h"
#include "platform/registry.h"
#include "testutil.h"

namespace brasken {

TEST(Detect, PatternSyntax) {
  struct Case {
    const char* pattern;
    const char* name;
    int want;  // 1 match, 0 no match, -1 malformed
  };
  const Case cases[] = {
      {"setup_*.exe", "setup_game_1.2.exe", 1},
      {"setup_*.exe", "setup_.exe", 1},
      {"setup_*.exe", "setup_x.exe.bak", 0},
      {"a?c", "abc", 1},
      {"a?c", "ac", 0},
      {"a?c", "aéc", 1},
      {"[a-c]x", "bx", 1},
      {"[a-c]x", "dx", 0},
      {"[^a-c]x", "dx", 1},
      {"[^a-c]x", "ax", 0},
      {"[abc", "a", -1},
      {"[]", "a", -1},
      {"[z-]", "z", -1},
      {"*", "any name", 1},
      {"*", "a/b", 0},
      {"x*[", "xyz", -1},
      // A backslash escapes, except on Windows, where it separates folders.
      {"\\*", "*", windows ? 0 : 1},
      {"\\*", "a", 0},
      {"[[]", "[", 1},
      {"*.[Ee][Xx][Ee]", "GAME.exe", 1},
      {"*ab", "aab", 1},
      {"*a*ab", "aab", 1},
      {"a*b*c", "axxbyyc", 1},
      {"a*b*c", "axxbyy", 0},
      // A class may take a separator; a star is stretched past a first fit when that fails.
      {"[^a]*", "/y", 1},
      {"*[^a]*", "x/y", 1},
      {"*[^a]", "x/", 1},
      {"*?*", "x/y", 0},
      {"*b?", "abbc", 1},
      {"*b?", "abcb", 0},
      // Many stars against a long name that almost matches: answered at once.
      {"*a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       0},
  };
  for (const auto& c : cases) {
    auto m = os::matchName(c.pattern, c.name);
    int got = m ? (*m ? 1 : 0) : -1;
    EXPECT_EQ(got, c.want) << c.pattern << " ~ " << c.name;
  }
}

TEST(Detect, FolderTest) {
  TempDir tmp;
  std::string g = tmp.mkdir("Gäme folder");
  tmp.write("Gäme folder/DATA/GAME.EXE");
  tmp.write("Gäme folder/Setup_Game_1.EXE");
  tmp.mkdir("Gäme folder/sound.dat");  // a directory never counts as a file
  tmp.mkdir("Gäme folder/movie_dir.bin");
  struct Case {
    std::vector<std::string> files;
    std::string folder;
    bool want;
  };
  const Case cases[] = {
      {{"DATA/GAME.EXE"}, g, true},
      {{"data/game.exe|DATA/GAME.EXE"}, g, true},
      // A plain path goes to the file system as written, which ignores case on Windows.
      {{"data/game.exe"}, g, windows},
      {{"setup_game_*.exe"}, g, true},  // patterns ignore case on both sides
      {{"SETUP_GAME_?.EXE"}, g, true},
      {{"GAME.EXE"}, g, false},  // patterns and names only look directly in the folder
      {{"*/GAME.EXE"}, g, false},
      {{"DATA/GAME.EXE", "sound.dat"}, g, false},
      {{"movie_*.bin"}, g, false},  // a matching directory is no file
      {{"nothing|setup_*"}, g, true},
      {{"DATA/GAME.EXE", "[bad"}, g, false},
      {{"|"}, g, false},
      {{}, g, true},
      {{}, "/does/not/exist", true},
      {{}, "", false},
      {{"DATA/GAME.EXE"}, "", false},
      {{"setup_*"}, "/does/not/exist", false},
  };
  for (const auto& c : cases) {
    manifest m;
    m.Game.Files = c.files;
    EXPECT_EQ(m.isGame(c.folder), c.want)
        << (c.files.empty() ? "(none)" : c.files[0]) << " in " << c.folder;
  }
}

TEST(Detect, FilesText) {
  manifest m;
  m.Game.Files = {"DATA/GAME.EXE|data/game.exe|Data/Game.exe|setup_game*.exe", "SOUND.DAT"};
  EXPECT_EQ(m.filesText(), "DATA/GAME.EXE or setup_game*.exe and SOUND.DAT");
  m.Game.Files = {};
  EXPECT_EQ(m.filesText(), "");
  m.Game.Files = {"Ä.txt|ä.TXT|b"};
  EXPECT_EQ(m.filesText(), "Ä.txt or b");
}

}  // namespace brasken
