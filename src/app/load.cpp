// Installing a game's manifest in the record: its accent, its saved state, where its folder
// is, and which screen it opens on.
#include "app/app.h"
#include "base/i18n.h"
#include "platform/log.h"
#include "platform/os.h"

namespace brasken {

void App::load(const manifest& mf) {
  m = mf;
  setScreen(scStart);
  st = state{};
  if (auto c = ui::parseAccent(m.Accent)) accent = *c;
  stPath = os::join({game::stateDir(), m.name() + ".json"});
  st.Root = os::join({os::home(), "brasken"});
  // A state that does not read leaves what it could read and the defaults: the user chooses
  // again what is missing.
  if (auto text = os::readFile(stPath)) (void)game::decodeState(*text, st);

  if (m.isGame(st.Game)) {
    found = i18n::tr("The folder you chose before");
  } else if (std::string copy = os::join({repoDir(), "game"}); m.isGame(copy)) {
    st.Game = copy;
    found = i18n::tr("Already in the build folder");
  } else {
    std::tie(st.Game, found) = m.findGame();
  }

  findLaunchers();
  if (!launchers.empty()) setScreen(scDone);
}

std::string App::repoDir() const { return os::join({st.Root, m.name()}); }

void App::save() {
  // A folder that cannot be made fails the write, which says why.
  (void)os::mkdirAll(os::dirOf(stPath), 0755);
  // The build goes on without its saved state; the diagnostics log tells why it is gone.
  if (auto written = os::writeFileAtomic(stPath, game::encodeState(st), 0644); !written)
    diag::note("saving the state %s: %s", stPath.c_str(), written.error().msg.c_str());
}

}  // namespace brasken
