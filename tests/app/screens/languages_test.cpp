// Every screen of the screenshot mode in every language the launcher speaks, at both scales,
// for one game and for all: no label wider than its button, no text past the window's edge,
// into a button or over other text.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/shots.h"
#include "base/i18n.h"
#include "base/text.h"
#include "canvas.h"
#include "testutil.h"

namespace brasken {

namespace {

TEST(Languages, EveryScreenFitsInEveryLanguage) {
  std::vector<std::string> languages = {"en"};
  for (const i18n::Embedded& e : i18n::builtIn()) languages.emplace_back(e.language);
  EXPECT_EQ(languages.size(), 11u);
  for (const std::string& language : languages) {
    ASSERT_TRUE(i18n::use(language, i18n::builtIn())) << language;
    for (double k : {1.0, 2.0}) {
      for (bool all : {false, true}) {
        SCOPED_TRACE(
            text::strf("%s at scale %g, %s", language.c_str(), k, all ? "all games" : "one game"));
        TempDir tmp;
        ScopedEnv env({{"TMPDIR", tmp.mkdir("t")},
                       {"HOME", tmp.path()},
                       {"XDG_CONFIG_HOME", tmp.path() + "/config"},
                       {"XDG_CACHE_HOME", tmp.path() + "/cache"}});
        auto made = app::newApp(all);
        ASSERT_TRUE(made) << made.error().msg;
        App& a = **made;
        a.paint.k = k;
        Shots s(a, tmp.path() + "/shots");
        Canvas c(k);
        std::set<std::string> seen;
        for (int tick = 0; tick < 200 && !s.Update(); tick++) {
          s.Draw(c.img);
          for (const std::string& o : a.paint.overflows())
            if (seen.insert(o).second) ADD_FAILURE() << "screen " << s.taken() << ": " << o;
        }
        EXPECT_GT(s.taken(), 0);
      }
    }
  }
  ASSERT_TRUE(i18n::use("en", {}));
}

}  // namespace

}  // namespace brasken
