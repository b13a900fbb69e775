// Start-up: flags, the failure guard, the start line, the record, and the frame loop.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "app/app.h"
#include "app/fatal.h"
#include "app/flags.h"
#include "app/settings.h"
#include "app/shots.h"
#include "app/trace.h"
#include "base/i18n.h"
#include "platform/log.h"
#include "platform/os.h"
#include "sources/releases.h"

using namespace brasken;

int main(int argc, char** argv) {
  app::startMark("main");
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) args.emplace_back(argv[i]);
  std::string program = argc > 0 ? argv[0] : "brasken-launcher";

  Flags flags;
  flags.all = std::string(allSetting) == "true";
  bool allDefault = flags.all;
  FlagParse parsed = app::parseFlags(args, flags);
  if (parsed.outcome == FlagParse::help) {
    std::fputs(app::usage(program, allDefault).c_str(), stderr);
    return 0;
  }
  if (parsed.outcome == FlagParse::bad) {
    std::fputs((parsed.problem + "\n" + app::usage(program, allDefault)).c_str(), stderr);
    return 2;
  }

  app::guard();
  // A request to end that comes before the window is up (SIGTERM at a logout) still closes it
  // as its close button does: a build started with -build ends with its log whole.
  os::watchCloseRequests();
  diag::note("start %s %s (%s)", program.c_str(), version, commit.c_str());
  // The user's language as the system names it, English where no catalog speaks it; chosen
  // before any text is made and before any other thread runs.
  if (Status st = i18n::use(i18n::choose(os::uiLanguages(), i18n::builtIn()), i18n::builtIn()); !st)
    diag::note("staying with English: %s", st.error().msg.c_str());

  auto made = app::newApp(flags.all);
  if (!made) app::fatal(made.error());
  App& a = **made;
  app::startMark("record");
  std::optional<Shots> shots;
  if (!flags.shots.empty()) shots.emplace(a, flags.shots);
  if (flags.build) a.build();
  if (version[0] == 'v' && !shots && !a.games) a.checkRelease(version);

  if (a.games) {
    window::setTitle(i18n::tr("Brasken launcher {version}", {{"version", version}}));
  } else {
    window::setTitle(i18n::tr("{game} \u2014 brasken installer {version}",
                              {{"game", a.m.Title}, {"version", version}}));
  }
  window::setSize(static_cast<int>(LW), static_cast<int>(LH));
  window::setTicksPerSecond(30);
  FrameLoop& loop = shots ? static_cast<FrameLoop&>(*shots) : a;
  if (auto st = window::run(loop); !st) app::fatal(st.error());

  // The window is closed and a running build stopped. Its log still gets its last lines and
  // its exit line, within a bound: a setup's tree may be slow to die. The other background
  // tasks (a release check, a folder dialog still open) are not waited for; the system ends
  // them with the launcher.
  if (!a.session.waitEnded(std::chrono::seconds(5)))
    diag::note("the build had not ended 5 s after the window closed; its log may lack its end");
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}
