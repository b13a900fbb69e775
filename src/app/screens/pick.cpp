// The all-games picker: the platform chips, the search line, the grid of games and its scroll
// bar.
#include <algorithm>

#include "app/app.h"
#include "base/i18n.h"
#include "ui/text_layout.h"

namespace brasken {

namespace {

// A grid that fits ends by 570, as the picker of a small catalog always did; one that scrolls
// ends above the message line.
constexpr double fitsBottom = 570, scrollBottom = 540;
// The scroll bar beside the grid's right edge, and how wide a hand can take it.
constexpr double barX = 872, barW = 6, barHitX = 866, barHitW = 28;

}  // namespace

void App::drawPick(Painter& p) {
  static const std::vector<entry> noGames;
  const std::vector<entry>& all = games ? *games : noGames;
  Picker& pk = picker;

  {
    // Everything here sits on the plain background.
    Painter::PlainGround plain(p);
    // Chips wrap onto further rows when they run past the grid's right edge.
    std::vector<std::string> chips = ui::platforms(all);
    chips.insert(chips.begin(), "");
    double x = 36, y = 110;
    for (const auto& chip : chips) {
      std::string label = chip.empty() ? i18n::trc("filter", "All games") : chip;
      double w = p.width(label, 15, regular) + 28;
      if (x > 36 && x + w > 864) {
        x = 36;
        y += 40;
      }
      // The platform shown is the chip that holds, as its colour says.
      p.button(x, y, w, 32, label, chip == pk.plat ? Role::primary : Role::plain, true,
               [this, chip] {
                 picker.plat = chip;
                 picker.top = 0;
               },
               {.key = "platform " + chip,
                .kind = access::Kind::toggleButton,
                .checked = chip == pk.plat});
      x += w + 8;
    }
    double top = y + 48;

    // The search line, also while an input method composes its first characters.
    pk.typing = rect{36, static_cast<int>(top - 6), 856, static_cast<int>(top + 18)};
    if (std::string typed = pk.search + pk.composing; !typed.empty()) {
      std::string line = p.fit(i18n::tr("Search: {text}", {{"text", typed}}), 15, regular, 820);
      p.text(line, 36, top - 4, 15, regular, ink);
      double end = 36 + p.width(line, 15, regular);
      // The typed text ends the line. In a mirrored window a left-to-right search keeps its
      // own order inside the line: it starts at the line's far end and is typed towards the
      // label, so the caret and what is being composed sit at the label's side of it.
      bool inward = p.rightToLeft && !ui::startsRightToLeft(typed);
      double typedW = std::min(p.width(typed, 15, regular), end - 36);
      if (!pk.composing.empty()) {
        // The text being composed is underlined, as input methods show it.
        double w = std::min(p.width(pk.composing, 15, regular), end - 36);
        p.block(inward ? end - typedW : end - w, top + 14, w, 1, ink);
      }
      p.block(inward ? end - typedW - 3.5 : end + 2, top - 2, 1.5, 18, ink);  // the caret
      top += 28;
    }

    const std::vector<size_t>& list = pk.shown(all);
    int64_t n = static_cast<int64_t>(list.size());
    int64_t rows = (n + 2) / 3;
    int64_t fits = static_cast<int64_t>((fitsBottom - top + 6) / pickRowStep);
    bool scrolls = rows > fits;
    int64_t view =
        scrolls ? std::max<int64_t>(1, static_cast<int64_t>((scrollBottom - top + 6) / pickRowStep))
                : rows;
    pk.rows = view;
    pk.allRows = rows;
    pk.y = top;
    pk.scroll(pk.top);

    if (n == 0 && !pk.search.empty())
      p.text(i18n::tr("No game matches \u201c{search}\u201d", {{"search", pk.search}}), 36, top + 6,
             15, regular, dim);

    int64_t last = std::min(n, (pk.top + view) * 3);
    // The games shown are the items of one list, whose name says how many the search leaves.
    access::Node shownGames;
    shownGames.kind = access::Kind::list;
    shownGames.key = "games";
    shownGames.name = i18n::trn("{n} game", "{n} games", n);
    Painter::Holder games(p, std::move(shownGames), 36, top, 828,
                          static_cast<double>(view) * pickRowStep);
    for (int64_t at = pk.top * 3; at < last; at++) {
      size_t i = list[static_cast<size_t>(at)];
      const entry& e = all[i];
      double gx = static_cast<double>(at % 3) * 280 + 36,
             gy = static_cast<double>(at / 3 - pk.top) * pickRowStep + top;
      // Titles are fitted once per catalog and scale, not on every frame.
      const std::string& label =
          pk.fitted(all, i, p.k, [&](const std::string& t) { return p.fit(t, 15, regular, 228); });
      bool built = i < pk.isBuilt.size() && pk.isBuilt[i];
      // Told by its whole title, and as built where the dot says so.
      p.button(gx, gy, 268, 32, label, Role::plain, true, [this, e] { pick(e); },
               {.key = e.Repo,
                .name = e.Title,
                .description = built ? i18n::tr("Built") : std::string()});
      p.hits().back().tag = at;
      if (built) p.dot(gx + 14, gy + 16, good);
    }
    if (!scrolls) return;
  }

  double top = pk.y;
  double track = static_cast<double>(pk.rows) * pickRowStep - 6;
  auto [h, ty] = pk.thumb();
  auto [cx, cy] = p.cursor();
  rect area{static_cast<int>(barHitX), static_cast<int>(top), static_cast<int>(barHitX + barHitW),
            static_cast<int>(top + track)};
  bool over = area.contains(cx, cy);
  p.round(barX, top, barW, track, 3, panel);
  p.round(barX, ty, barW, h, 3, pk.dragging || over ? ui::lighten(edge, 48) : edge);
  if (over) p.hovering();
  // Taking the thumb drags it from where it was taken; taking the track elsewhere brings the
  // thumb's middle there first.
  p.area(hit{area,
             [this] {
               auto [th, tt] = picker.thumb();
               double at = static_cast<double>(cursor().second) - tt;
               picker.dragAt = at >= 0 && at < th ? at : th / 2;
               picker.dragging = true;
               picker.drag(cursor().second);
             },
             "", Role::plain, -1, false});
}

}  // namespace brasken
