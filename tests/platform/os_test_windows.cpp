// Windows: which reparse points lead elsewhere; the user's interface languages.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include "base/i18n.h"
#include "platform/os.h"
#include "platform/win.h"

namespace brasken {

TEST(NamesWindows, OnlyLinksAndJunctionsLeadElsewhere) {
  EXPECT_TRUE(os::linkReparseTag(IO_REPARSE_TAG_SYMLINK));
  EXPECT_TRUE(os::linkReparseTag(IO_REPARSE_TAG_MOUNT_POINT));  // a junction
  // OneDrive's placeholders and deduplicated files are the files themselves.
  EXPECT_FALSE(os::linkReparseTag(IO_REPARSE_TAG_CLOUD_6));
  EXPECT_FALSE(os::linkReparseTag(IO_REPARSE_TAG_DEDUP));
  EXPECT_FALSE(os::linkReparseTag(0));
}

// The user's preferred interface languages come as Windows names them ("de-DE", "zh-Hans-CN"),
// most wanted first, and the launcher reads them with gettext's fallbacks.
TEST(LanguagesWindows, TheUsersPreferredInterfaceLanguages) {
  std::vector<std::string> l = os::uiLanguages();
  ASSERT_FALSE(l.empty());
  for (const std::string& name : l)
    EXPECT_TRUE(RE2::FullMatch(name, "[a-z]{2,3}(-[A-Za-z0-9]{2,8})*")) << name;
  EXPECT_FALSE(i18n::choose(l, i18n::builtIn()).empty()) << l[0];
}

}  // namespace brasken
