// Names in paths: which are plain everywhere, and which Windows reads otherwise.
#include "platform/os.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "testutil.h"

namespace brasken {

TEST(Names, PlainEverywhereAndWindowsRules) {
  struct Case {
    const char* name;
    bool everywhere, windows;  // plainEverywhere, plainNames by Windows' rules
  } cases[] = {
      {"setup.sh", true, true},
      {"Marrow Vale (brasken).sh", true, true},
      {".hidden", true, true},
      {"..x", true, true},
      {"", false, true},
      {".", false, true},
      {"..", false, true},
      {"a:b", false, false},  // a stream, or a drive
      {"C:", false, false},
      {"NUL", false, false},
      {"nul.txt", false, false},  // a device with any extension
      {"COM1 ", false, false},    // and trailing blanks
      {"lpt9.log", false, false},
      {"COM10", true, true},  // only one digit makes a device
      {"CONSOLE", true, true},
      {"a\\b", false, true},  // a separator on Windows (there it parts the path)
      {"tab\there", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::plainEverywhere(c.name), c.everywhere) << c.name;
    if (windows || std::string_view(c.name).find('\\') == std::string_view::npos) {
      EXPECT_EQ(os::plainNames(c.name, true), c.windows) << c.name;
    }
    EXPECT_TRUE(os::plainNames(c.name, false)) << c.name;
  }
  EXPECT_FALSE(os::plainNames(windows ? "dir\\sub\\nul" : "dir/sub/nul", true));
  EXPECT_TRUE(os::plainNames(windows ? "dir\\sub\\file" : "dir/sub/file", true));
}

// Paths cleaned lexically, and joined and cleaned, by each system's rules: repeated separators,
// "." and "..", ".." at the root, and on Windows drive letters, drive-relative paths and UNC
// shares, whose host and share name no ".." climbs above.
TEST(Paths, CleanAndJoinTable) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case posix[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"a//b", "a/b"},
      {"//a///b/", "/a/b"},
      {"./a/./b/.", "a/b"},
      {"/../a", "/a"},
      {"/..", "/"},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/b/../../..", ".."},
      {"a/b/../c", "a/c"},
      {"a\\b", "a\\b"},  // a backslash is a letter here
      {"C:/x", "C:/x"},
  };
  const Case win[] = {
      {"", "."},
      {"C:", "C:."},
      {"C:\\", "C:\\"},
      {"c:/", "c:\\"},
      {"C:/a/../..", "C:\\"},
      {"C:\\a//b\\\\c\\", "C:\\a\\b\\c"},
      {"c:a\\..\\b", "c:b"},
      {"c:..\\a", "c:..\\a"},
      {"/a/b", "\\a\\b"},
      {"a/./b/../c", "a\\c"},
      {"\\..", "\\"},
      {"\\\\host\\share", "\\\\host\\share"},
      {"\\\\host\\share\\a\\..\\..", "\\\\host\\share\\"},
      {"//host/share/x//y", "\\\\host\\share\\x\\y"},
  };
  for (const Case& c : windows ? std::span<const Case>(win) : std::span<const Case>(posix))
    EXPECT_EQ(os::clean(c.in), c.want) << "os::clean(\"" << c.in << "\")";

  std::string s(1, windows ? '\\' : '/');
  EXPECT_EQ(os::join({"", ""}), "");
  EXPECT_EQ(os::join({"a", "", "b"}), "a" + s + "b");
  EXPECT_EQ(os::join({"a/", "/b/"}), "a" + s + "b");
  EXPECT_EQ(os::join({s + "x", "..", "..", "y"}), s + "y");
  EXPECT_EQ(os::join({"a", "../../b"}), ".." + s + "b");
  EXPECT_EQ(os::joinAll({"a", "b", ".", "c"}), "a" + s + "b" + s + "c");
  if (windows) {
    EXPECT_EQ(os::join({"C:\\games", "..\\..\\x"}), "C:\\x");
    EXPECT_EQ(os::join({"\\\\host\\share", "a", "..", ".."}), "\\\\host\\share\\");
  }
}

TEST(Files, InfoOfAFileOrWhyThereIsNone) {
  TempDir tmp;
  std::string f = tmp.write("a.txt", "four");
  auto info = os::fileInfo(f);
  ASSERT_TRUE(info) << info.error().msg;
  EXPECT_EQ(info->size, 4u);
  EXPECT_GT(info->changed, 0);
  std::string gone = os::join({tmp.path(), "gone.txt"});
  info = os::fileInfo(gone);
  ASSERT_FALSE(info);
  EXPECT_TRUE(info.error().msg.starts_with("stat " + gone + ": ")) << info.error().msg;
}

}  // namespace brasken
