// The all-games mode: opening the picker, and loading a picked game's manifest from its newest
// release.
#include "app/app.h"
#include "app/settings.h"
#include "base/i18n.h"

namespace brasken {

void App::toPicker() {
  m = manifest{};
  setScreen(scPick);
  msg.clear();
  accent = defaultAccent;
  // Read anew each time: a build made since the last visit earns its dot.
  size_t n = games ? games->size() : 0;
  picker.isBuilt.assign(n, false);
  for (size_t i = 0; i < n; i++) picker.isBuilt[i] = game::built((*games)[i].Repo);
  picker.forget();
}

void App::pick(const entry& e) {
  msg = i18n::tr("Getting {game}\u2026", {{"game", e.Title}});
  // Nothing cancels a fetch: when two picks overlap, the one that answers last is loaded.
  tasks_.start([this, e, get = releaseOf] {
    Result<sources::Release> r = get(e.Repo);
    inbox.post([this, e, r = std::move(r)] {
      // An answer that comes after the user has left the picker (another pick was loaded and
      // a build may be under way) would pull the game from under that build: it is dropped.
      if (scr_ != scPick) return;
      if (!r) {
        msg = i18n::tr("Couldn't get {game}: {reason}",
                       {{"game", e.Title}, {"reason", r.error().msg}});
        return;
      }
      commit = r->tag;
      msg.clear();
      load(r->m);
      window::setTitle(i18n::tr("{game} \u2014 brasken launcher {version}",
                                {{"game", r->m.Title}, {"version", version}}));
    });
  });
}

}  // namespace brasken
