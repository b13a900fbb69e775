#include <gtest/gtest.h>

#include "platform/os.h"
#include "testutil.h"

using namespace brasken;

namespace {

TEST(Languages, AsGettextReadsTheEnvironment) {
  struct {
    const char *language, *lcAll, *lcMessages, *lang;
    std::vector<std::string> want;
  } cases[] = {
      {"", "", "", "de_DE.UTF-8", {"de_DE.UTF-8"}},
      {"", "", "ja_JP.UTF-8", "de_DE.UTF-8", {"ja_JP.UTF-8"}},
      {"", "ar_EG.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", {"ar_EG.UTF-8"}},
      {"pt_BR:pt:fr", "", "", "en_US.UTF-8", {"pt_BR", "pt", "fr"}},
      // LANGUAGE orders languages only for a locale that is not C.
      {"de", "", "", "C.UTF-8", {}},
      {"de", "", "", "", {}},
      {"", "POSIX", "", "de_DE.UTF-8", {}},
      {"", "", "", "", {}},
  };
  for (const auto& c : cases) {
    ScopedEnv env({{"LANGUAGE", c.language},
                   {"LC_ALL", c.lcAll},
                   {"LC_MESSAGES", c.lcMessages},
                   {"LANG", c.lang}});
    EXPECT_EQ(os::uiLanguages(), c.want) << c.language << " " << c.lcAll << " " << c.lang;
  }
}

}  // namespace
