// Installing a game's manifest in the record: its accent, its saved state, where its folder
// is, and which screen it opens on.
#include "app/app.h"
#include "platform/os.h"

void App::load(const manifest& mf) {
  m = mf;
  setScreen(scStart);
  st = state{};
  if (auto c = parseAccent(m.Accent)) accent = *c;
  stPath = join({stateDir(), m.name() + ".json"});
  st.Root = join({home(), "brasken"});
  if (auto text = readFile(stPath)) (void)decodeState(*text, st);

  if (m.isGame(st.Game)) {
    found = "The folder you chose before";
  } else if (std::string copy = join({repoDir(), "game"}); m.isGame(copy)) {
    st.Game = copy;
    found = "Already in the build folder";
  } else {
    std::tie(st.Game, found) = m.findGame();
  }

  findLaunchers();
  if (!launchers.empty()) setScreen(scDone);
}

std::string App::repoDir() const { return join({st.Root, m.name()}); }

void App::save() {
  (void)mkdirAll(dirOf(stPath), 0755);
  (void)writeFileAtomic(stPath, encodeState(st), 0644);
}
