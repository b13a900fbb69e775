// The all-games mode: the picker of the catalog's games, its platform chips, and loading a
// picked game's manifest from its newest release.
#include <algorithm>
#include <cmath>
#include <thread>

#include "app/app.h"
#include "app/settings.h"
#include "base/text.h"
#include "ui/draw.h"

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
  cachedFor = nullptr;
}

namespace {

// The grid: three columns 280 apart, rows 38 apart, each button 268 by 32.
constexpr double rowStep = 38;
// A grid that fits ends by 570, as the picker of a small catalog always did; one that scrolls
// ends above the message line.
constexpr double fitsBottom = 570, scrollBottom = 540;
// The scroll bar beside the grid's right edge, and how wide a hand can take it.
constexpr double barX = 872, barW = 6, barHitX = 866, barHitW = 28;

}  // namespace

const std::vector<size_t>& App::shown() {
  const std::vector<entry> noGames;
  const std::vector<entry>& all = games ? *games : noGames;
  if (cachedFor != all.data() || cachedN != all.size()) {
    cachedFor = all.data();
    cachedN = all.size();
    foldedTitles.clear();
    foldedTitles.reserve(all.size());
    for (const auto& e : all) foldedTitles.push_back(fold(e.Title));
    fittedTitles.assign(all.size(), std::string());
    fittedK = 0;
    shownFor.assign(1, '\x01');  // matches no chip and search
  }
  std::string key = plat + '\0' + search;
  if (key != shownFor) {
    shownFor = key;
    std::string want = fold(search);
    shownGames.clear();
    for (size_t i = 0; i < all.size(); i++) {
      if (!plat.empty() && all[i].Platform != plat) continue;
      if (!want.empty() && foldedTitles[i].find(want) == std::string::npos) continue;
      shownGames.push_back(i);
    }
  }
  return shownGames;
}

void App::scrollPick(int64_t top) {
  pickTop = std::clamp<int64_t>(top, 0, std::max<int64_t>(0, pickAllRows - pickRows));
}

// The thumb: its height and top for the rows laid out last.
static std::pair<double, double> thumbOf(double y, int64_t rows, int64_t all, int64_t top) {
  double track = static_cast<double>(rows) * rowStep - 6;
  double h = std::max(24.0, track * static_cast<double>(rows) / static_cast<double>(all));
  int64_t most = all - rows;
  double at = most > 0 ? (track - h) * static_cast<double>(top) / static_cast<double>(most) : 0;
  return {h, y + at};
}

void App::dragPick() {
  double track = static_cast<double>(pickRows) * rowStep - 6;
  double h = thumbOf(pickY, pickRows, pickAllRows, pickTop).first;
  int64_t most = pickAllRows - pickRows;
  if (most <= 0 || track <= h) return;
  double want = (static_cast<double>(cursor().second) - dragAt - pickY) / (track - h);
  scrollPick(static_cast<int64_t>(std::lround(want * static_cast<double>(most))));
}

bool App::pickKey(const window::KeyPress& k) {
  int64_t n = static_cast<int64_t>(shown().size());
  bool onGame = focusTag >= 0 && focusTag < n;
  // Moves the focus to a game (when a game has it) and scrolls so that it stays in view.
  auto go = [&](int64_t to) {
    if (!onGame || n == 0) return;
    focusTag = std::clamp<int64_t>(to, 0, n - 1);
    int64_t row = focusTag / 3;
    if (row < pickTop) scrollPick(row);
    if (row >= pickTop + pickRows) scrollPick(row - pickRows + 1);
  };
  auto edited = [&] {
    pickTop = 0;
    focus = focusTag = -1;
  };
  switch (k.key) {
    case window::keyText: {
      // Printable text only, and a search never starts with blanks.
      std::string add;
      for (size_t i = 0; i < k.text.size();) {
        Rune r = decodeRune(k.text, i);
        if (r.r >= 0x20 && r.r != 0x7F && !(r.r >= 0x80 && r.r < 0xA0)) appendRune(add, r.r);
        i += r.len;
      }
      if (search.empty()) add = std::string(trimSpace(add)).empty() ? "" : add;
      if (add.empty()) return true;
      search += add;
      edited();
      return true;
    }
    case window::keyBackspace:
      if (search.empty()) return false;
      do {
        search.pop_back();
      } while (!search.empty() && (static_cast<unsigned char>(search.back()) & 0xC0) == 0x80);
      edited();
      return true;
    case window::keyEscape:
      if (search.empty() || k.repeat) return false;
      search.clear();
      edited();
      return true;
    case window::keySpace:
      // While searching, a space is text (it arrives as typed text too).
      return !search.empty();
    case window::keyLeft:
    case window::keyRight:
    case window::keyUp:
    case window::keyDown: {
      if (!onGame) {
        // The first key on the grid takes the focus to its first game in view.
        if (n > 0 && pickTop * 3 < n) {
          focusTag = pickTop * 3;
          focus = -1;
        }
        return true;
      }
      int64_t step = k.key == window::keyLeft    ? -1
                     : k.key == window::keyRight ? 1
                     : k.key == window::keyUp    ? -3
                                                 : 3;
      if (focusTag + step >= 0 && focusTag + step < n) go(focusTag + step);
      return true;
    }
    case window::keyPageUp:
    case window::keyPageDown: {
      int64_t rows = k.key == window::keyPageUp ? -pickRows : pickRows;
      scrollPick(pickTop + rows);
      go(focusTag + 3 * rows);
      return true;
    }
    case window::keyHome:
      scrollPick(0);
      go(0);
      return true;
    case window::keyEnd:
      scrollPick(pickAllRows);
      go(n - 1);
      return true;
    default: return false;
  }
}

void App::drawPick(Image& dst) {
  const std::vector<entry> noGames;
  const std::vector<entry>& all = games ? *games : noGames;

  // Everything here sits on the plain background: its buttons are copied from their pictures.
  stampButtons = stampsAllowed;
  // Chips wrap onto further rows when they run past the grid's right edge.
  std::vector<std::string> chips = platforms(all);
  chips.insert(chips.begin(), "");
  double x = 36, y = 110;
  for (const auto& chip : chips) {
    std::string label = chip.empty() ? "All games" : chip;
    double w = width(label, 15, regular) + 28;
    if (x > 36 && x + w > 864) {
      x = 36;
      y += 40;
    }
    button(dst, x, y, w, 32, label, chip == plat, true, [this, chip] {
      plat = chip;
      pickTop = 0;
    });
    x += w + 8;
  }
  double top = y + 48;

  if (!search.empty()) {
    std::string line = fit("Search: " + search, 15, regular, 820);
    text(dst, line, 36, top - 4, 15, regular, ink);
    rect(dst, 36 + width(line, 15, regular) + 2, top - 2, 1.5, 18, ink);  // the caret
    top += 28;
  }

  const std::vector<size_t>& list = shown();
  int64_t n = static_cast<int64_t>(list.size());
  int64_t rows = (n + 2) / 3;
  int64_t fits = static_cast<int64_t>((fitsBottom - top + 6) / rowStep);
  bool scrolls = rows > fits;
  int64_t view =
      scrolls ? std::max<int64_t>(1, static_cast<int64_t>((scrollBottom - top + 6) / rowStep))
              : rows;
  pickRows = view;
  pickAllRows = rows;
  pickY = top;
  scrollPick(pickTop);

  if (n == 0 && !search.empty())
    text(dst, "No game matches \u201c" + search + "\u201d", 36, top + 6, 15, regular, dim);

  if (fittedK != k) {
    fittedTitles.assign(all.size(), std::string());
    fittedK = k;
  }
  int64_t last = std::min(n, (pickTop + view) * 3);
  for (int64_t p = pickTop * 3; p < last; p++) {
    size_t i = list[static_cast<size_t>(p)];
    const entry& e = all[i];
    double gx = static_cast<double>(p % 3) * 280 + 36,
           gy = static_cast<double>(p / 3 - pickTop) * rowStep + top;
    // Titles are fitted once per catalog and scale, not on every frame.
    std::string& label = fittedTitles[i];
    if (label.empty()) label = fit(e.Title, 15, regular, 228);
    button(dst, gx, gy, 268, 32, label, false, true, [this, e] { pick(e); });
    nextHits.back().tag = p;
    if (i < isBuilt.size() && isBuilt[i]) dot(dst, gx + 14, gy + 16, good);
  }

  stampButtons = false;

  if (scrolls) {
    double track = static_cast<double>(view) * rowStep - 6;
    auto [h, ty] = thumbOf(top, view, rows, pickTop);
    auto [cx, cy] = cursor();
    ::rect area{static_cast<int>(barHitX), static_cast<int>(top),
                static_cast<int>(barHitX + barHitW), static_cast<int>(top + track)};
    bool over = area.contains(cx, cy);
    round(dst, barX, top, barW, track, 3, panel);
    round(dst, barX, ty, barW, h, 3, dragging || over ? lighten(edge, 48) : edge);
    if (over) hover = true;
    // Taking the thumb drags it from where it was taken; taking the track elsewhere brings the
    // thumb's middle there first.
    hit bar{area,
            [this] {
              auto [th, tt] = thumbOf(pickY, pickRows, pickAllRows, pickTop);
              double at = static_cast<double>(cursor().second) - tt;
              dragAt = at >= 0 && at < th ? at : th / 2;
              dragging = true;
              dragPick();
            },
            "",
            false,
            -1,
            false};
    nextHits.push_back(std::move(bar));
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
