// Picking a game: its newest release's manifest from the fake code host on 127.0.0.1, loaded
// into the record, or the reason it could not be.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/settings.h"
#include "base/text.h"
#include "canvas.h"
#include "codehost.h"
#include "platform/os.h"
#include "testutil.h"
#include "ui/painter.h"

namespace brasken {

namespace {

// A failed comparison prints what hex makes of both colours.
#define EXPECT_COLOUR(got, want) EXPECT_EQ(hex(got), hex(want))

// Runs the frame loop's ticks until a queued action has run.
void tickUntilQueueRuns(App& a) {
  // Up to 2000 waits of 10 ms, so about 20 seconds at most before the test fails.
  for (int i = 0; i < 2000; i++) {
    // The inbox is looked at before the tick, so Update is called just once, when something is
    // waiting; the caller then sees the state right after that tick.
    if (!a.inbox.empty()) {
      a.Update();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // FAIL returns from this helper only; the calling test goes on to its own expectations.
  FAIL() << "the pick task queued nothing";
}

class PickTask : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: env needs tmp's path, and the record
  // goes before the host, the environment and the folder it was made with.
  TempDir tmp;
  ScopedEnv env{{"XDG_CONFIG_HOME", tmp.path() + "/config"}, {"HOME", tmp.path() + "/home"}};
  codehost::Server host;
  std::unique_ptr<App> a = makeApp();

  void SetUp() override {
    a->games = std::vector<entry>{{"owner/name", "Sample Game", "PC"}};
    a->toPicker();
    // Both addresses lead to the local host: for owner/name at v2 the list is asked at
    // /repos/owner/name/releases and the manifest at /raw/owner/name/v2/launcher/launcher.json.
    // base is copied into the function, which so holds no reference to the fixture.
    a->releaseOf = [base = host.base()](const std::string& repo) {
      return sources::releaseFrom(base, base + "/raw", repo);
    };
  }
};

TEST_F(PickTask, SuccessLoadsTheReleasedManifestAtItsTag) {
  // The draft v3 comes first in the list and has to be passed over for v2.
  host.route("/repos/owner/name/releases",
             codehost::body(R"([{"tag_name":"v3","draft":true},{"tag_name":"v2"}])"));
  host.route("/raw/owner/name/v2/launcher/launcher.json",
             codehost::body(R"({"title":"Sample Game","repo":"owner/name","accent":"#123456"})"));
  a->pick((*a->games)[0]);
  // Checked before any tick: pick itself sets this message, and the loaded manifest clears it.
  EXPECT_EQ(a->msg, "Getting Sample Game\u2026");
  tickUntilQueueRuns(*a);
  EXPECT_EQ(a->commit, "v2");
  EXPECT_EQ(a->msg, "");
  EXPECT_EQ(a->m.Title, "Sample Game");
  EXPECT_EQ(a->scr(), scStart);
  EXPECT_COLOUR(a->accent, ui::rgb(0x123456));
  // The state file takes the last part of owner/name.
  EXPECT_EQ(a->stPath, tmp.path() + "/config/brasken-launcher/name.json");
}

TEST_F(PickTask, FailureStaysOnThePickerWithTheReason) {
  const std::string fiveDrafts =
      R"([{"tag_name":"a","draft":true},{"tag_name":"b","draft":true},{"tag_name":"c","draft":true},)"
      R"({"tag_name":"d","draft":true},{"tag_name":"e","draft":true}])";
  struct {
    const char* what;
    std::string list;
    codehost::Handler manifest;
    std::string msg;
  } cases[] = {
      {"five drafts", fiveDrafts, codehost::body("{}"),
       "Couldn't get Sample Game: owner/name has no release yet"},
      {"no manifest at the tag", R"([{"tag_name":"v2"}])", codehost::status(404, "Not Found"),
       "Couldn't get Sample Game: " + host.base() +
           "/raw/owner/name/v2/launcher/launcher.json: 404 Not Found"},
  };
  // Both cases use the same record, so the second also shows that a pick works after a failed one.
  for (auto& t : cases) {
    SCOPED_TRACE(t.what);
    host.route("/repos/owner/name/releases", codehost::body(t.list));
    host.route("/raw/owner/name/v2/launcher/launcher.json", t.manifest);
    a->pick((*a->games)[0]);
    tickUntilQueueRuns(*a);
    EXPECT_EQ(a->msg, t.msg);
    EXPECT_EQ(a->scr(), scPick);
    EXPECT_EQ(a->m.Title, "");
    // The right-hand commit is the global one, which a failed pick must leave in the record; a tag
    // such as v2 must not replace it.
    EXPECT_EQ(a->commit, commit);
  }
}

TEST_F(PickTask, AnAnswerAfterLeavingThePickerIsDropped) {
  host.route("/repos/owner/name/releases", codehost::body(R"([{"tag_name":"v2"}])"));
  host.route("/raw/owner/name/v2/launcher/launcher.json", codehost::body(R"({"title":"Late"})"));
  a->pick((*a->games)[0]);
  // Another game was loaded meanwhile, and its build may be running.
  a->m.Title = "Loaded";
  // The screen changes before the first tick, so even an answer already queued finds the picker
  // left.
  a->setScreen(scWork);
  tickUntilQueueRuns(*a);
  EXPECT_EQ(a->m.Title, "Loaded");
  EXPECT_EQ(a->scr(), scWork);
  EXPECT_EQ(a->commit, commit);
}

}  // namespace

}  // namespace brasken
