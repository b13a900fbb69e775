// The all-games mode: the picker of the catalog's games, its platform chips, and loading a
// picked game's manifest from its newest release.
#include <algorithm>
#include <thread>

#include "app.h"
#include "draw.h"
#include "settings.h"

std::vector<std::string> platforms(const std::vector<entry>& games) {
  std::vector<std::pair<std::string, int>> counts;  // in order of first appearance
  for (const auto& e : games) {
    auto it = std::find_if(counts.begin(), counts.end(),
                           [&](const auto& c) { return c.first == e.Platform; });
    if (it == counts.end()) {
      counts.emplace_back(e.Platform, 1);
    } else {
      it->second++;
    }
  }
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> out;
  for (auto& c : counts) out.push_back(std::move(c.first));
  return out;
}

void App::toPicker() {
  m = manifest{};
  setScreen(scPick);
  msg.clear();
  accent = rgb(0xd0342c);
  // Read anew each time: a build made since the last visit earns its dot.
  size_t n = games ? games->size() : 0;
  isBuilt.assign(n, false);
  for (size_t i = 0; i < n; i++) isBuilt[i] = built((*games)[i].Repo);
}

void App::drawPick(Image& dst) {
  const std::vector<entry> noGames;
  const std::vector<entry>& all = games ? *games : noGames;

  std::vector<std::string> chips = platforms(all);
  chips.insert(chips.begin(), "");
  double x = 36;
  for (const auto& chip : chips) {
    std::string label = chip.empty() ? "All games" : chip;
    double w = width(label, 15, regular) + 28;
    button(dst, x, 110, w, 32, label, chip == plat, true, [this, chip] { plat = chip; });
    x += w + 8;
  }

  size_t n = 0;
  for (size_t i = 0; i < all.size(); i++) {
    const entry& e = all[i];
    if (!plat.empty() && e.Platform != plat) continue;
    double gx = static_cast<double>(n % 3) * 280 + 36, gy = static_cast<double>(n / 3) * 38 + 158;
    button(dst, gx, gy, 268, 32, fit(e.Title, 15, regular, 228), false, true,
           [this, e] { pick(e); });
    if (i < isBuilt.size() && isBuilt[i]) dot(dst, gx + 14, gy + 16, good);
    n++;
  }
}

void App::pick(const entry& e) {
  msg = "Getting " + e.Title + "\u2026";
  // Nothing cancels a fetch: when two picks overlap, the one that answers last is loaded.
  std::thread([this, e, get = releaseOf] {
    Result<Release> r = get(e.Repo);
    queue([this, e, r = std::move(r)] {
      // An answer that comes after the user has left the picker (another pick was loaded and
      // a build may be under way) would pull the game from under that build: it is dropped.
      if (scr != scPick) return;
      if (!r) {
        msg = "Couldn't get " + e.Title + ": " + r.error().msg;
        return;
      }
      commit = r->tag;
      msg.clear();
      load(r->m);
      window::setTitle(r->m.Title + " \u2014 brasken launcher " + version);
    });
  }).detach();
}
