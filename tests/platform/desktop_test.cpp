// The portable parts of the desktop: names, extensions and which addresses count as web
// pages. Each system's launchers, shortcuts and dialogs are tested in its own file.
#include <gtest/gtest.h>

#include "platform/desktop.h"

namespace brasken {

TEST(Desktop, SlugAndExtension) {
  for (auto [in, want] : {std::pair{"Game (brasken)", "game-brasken"},
                          {"!!!", ""},
                          {"Élan Vital", "lan-vital"},
                          {"--a--b--", "a-b"},
                          {"ABC123", "abc123"},
                          {"ab\xff"
                           "cd",
                           "ab-cd"},
                          {"x\xc3", "x"}})
    EXPECT_EQ(desktop::slug(in), want) << in;
  for (auto [in, want] : {std::pair{"/a/b.c/run", ""},
                          {"/a/b/run.sh", ".sh"},
                          {"x.tar.gz", ".gz"},
                          {"C:\\a.b\\run", ""},
                          {".hidden", ".hidden"}})
    EXPECT_EQ(desktop::extension(in), want) << in;
}

TEST(Desktop, WebAddresses) {
  for (auto [s, web] : {std::pair{"https://x", true},
                        {"HTTP://x", true},
                        {"http://", true},
                        {"file:///etc/passwd", false},
                        {"/home/x", false},
                        {"C:\\x", false},
                        {"javascript:x", false},
                        {"", false},
                        {"httpsx://", false}})
    EXPECT_EQ(desktop::isWebAddress(s), web) << s;
}

}  // namespace brasken
