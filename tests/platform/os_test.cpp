// Names in paths: which are plain everywhere, and which Windows reads otherwise.
#include "platform/os.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(plainEverywhere(c.name), c.everywhere) << c.name;
    if (windows || std::string_view(c.name).find('\\') == std::string_view::npos) {
      EXPECT_EQ(plainNames(c.name, true), c.windows) << c.name;
    }
    EXPECT_TRUE(plainNames(c.name, false)) << c.name;
  }
  EXPECT_FALSE(plainNames(windows ? "dir\\sub\\nul" : "dir/sub/nul", true));
  EXPECT_TRUE(plainNames(windows ? "dir\\sub\\file" : "dir/sub/file", true));
}
