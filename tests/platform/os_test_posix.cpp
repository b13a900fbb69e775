#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

TEST(Files, AFullDiskAndAPlaceThatCannotBeWrittenSayWhatTheyAre) {
  // /dev/full answers every write as a full disk does.
  auto full = os::openTrunc("/dev/full", 0666);
  ASSERT_TRUE(full) << full.error().msg;
  Status wrote = full->write(std::string(1 << 16, 'x'));
  if (wrote) wrote = full->close();
  ASSERT_FALSE(wrote);
  EXPECT_EQ(wrote.error().kind, Error::noSpace) << wrote.error().msg;
  EXPECT_EQ(wrote.error().where, "/dev/full");
  // A folder whose files the user may not make (root may make them anywhere).
  if (geteuid() != 0) {
    TempDir tmp;
    std::string dir = tmp.mkdir("shut");
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    auto made = os::openTrunc(dir + "/file", 0666);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().kind, Error::denied) << made.error().msg;
    EXPECT_EQ(made.error().where, dir + "/file");
  }
}

}  // namespace
