// Starting, cancelling and ending a build, as the record sees it; the build itself is the
// session's (builds/session.cpp).
#include "app/app.h"
#include "base/i18n.h"

namespace brasken {

void App::build() {
  if (!m.isGame(st.Game)) return;
  // A cancelled build's task may still be unpacking into the same folders or have its setup
  // just starting: the new build waits for it to end, which takes moments.
  if (session.running()) {
    buildWaiting = true;
    msg = i18n::tr("Waiting for the last build to stop\u2026");
    return;
  }
  buildWaiting = false;
  // Another launcher (a second window, or a -build run) building this game in the same
  // folder would have two setups write over each other. A lock that cannot be taken for
  // another reason (a folder that cannot be written) does not stop the build: it then fails
  // with the system's own words where it writes.
  auto lock = builds::lockBuild(st.Root, m.name());
  if (!lock && lock.error().kind == Error::busy) {
    msg = builds::buildStopping(st.Root, m.name())
              ? i18n::tr("The last build of this game is still stopping. Build again in a moment.")
              : i18n::tr(
                    "Another installer is building this game. Build again once it has "
                    "finished.");
    return;
  }
  save();
  setScreen(scWork);
  msg.clear();
  details = false;
  progress = Progress{};
  BuildPlan plan{m, st, commit, repoDir(), host.web};
  session.start(
      std::move(plan), lock ? std::move(*lock) : nullptr,
      [this, built = commit](int64_t serial, Outcome outcome) {
        inbox.post([this, serial, outcome, built] { buildEnded(serial, outcome, built); });
      });
  logPath = session.logPath();
}

void App::cancel() {
  setScreen(scStart);
  msg = i18n::tr("Stopped. Build again to carry on: finished steps are kept.");
  session.cancel();
}

bool App::typeToSetup(const window::KeyPress& k) {
  std::string key;
  switch (k.key) {
    case window::keyText:
      // A Space that pressed the focused button is no text for the setup.
      if (k.text == " " && focus.item >= 0) return false;
      key = k.text;
      // Typing answers the setup: the focus leaves the buttons, so that the Enter that ends
      // the answer goes to the setup too, never to a button tabbed to before. Tab brings it
      // back.
      if (session.takesInput()) {
        focus.clear();
        focus.ring = false;
      }
      break;
    case window::keyEnter:
      if (focus.item >= 0) return false;
      key = "\r";
      break;
    case window::keyBackspace: key = "\x7f"; break;
    case window::keyCtrlC: key = "\x03"; break;
    case window::keyCtrlD: key = "\x04"; break;
    default: return false;
  }
  if (key.empty() || !session.takesInput()) return false;
  // A setup that has ended or takes nothing more loses the key, as a terminal would.
  (void)session.send(key);
  return true;
}

void App::buildEnded(int64_t serial, Outcome outcome, const std::string& builtCommit) {
  findLaunchers();
  if (serial != session.serial()) return;
  bool built = outcome.kind == Outcome::succeeded && !launchers.empty();
  if (built) {
    st.Built = builtCommit;
    save();
  }
  // A cancel that came after the task settled leaves the screen as the cancel set it.
  if (session.cancelled()) return;
  if (built) {
    setScreen(scDone);
  } else if (outcome.kind != Outcome::cancelled) {
    setScreen(scFail);
  }
}

}  // namespace brasken
