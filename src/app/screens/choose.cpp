// The target choice screen: the manifest's optional targets as tickable cards, select all or
// none, and the build of what is ticked.
#include <cairo.h>

#include <algorithm>
#include <utility>

#include "app/app.h"
#include "base/i18n.h"
#include "base/text.h"
#include "ui/button_row.h"

namespace brasken {

void App::drawChoose(Painter& p) {
  p.heading(i18n::tr("What to build"), 36, 116, 24, ink, 2);
  p.text(i18n::tr("Tick what you want. Each downloads its own toolchain the first time, so "
                  "fewer is faster."),
         36, 150, 14, regular, dim);

  const std::vector<std::string> none;
  const std::vector<std::string>& ticked = st.Picked ? *st.Picked : none;
  auto [cx, cy] = p.cursor();
  const double k = p.k;
  for (size_t i = 0; i < m.Choices.size(); i++) {
    const choice& c = m.Choices[i];
    double x = static_cast<double>(i % 3) * 277 + 36, y = static_cast<double>(i / 3) * 64 + 180;
    bool on = std::find(ticked.begin(), ticked.end(), c.ID) != ticked.end();
    rect area{static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + 266),
              static_cast<int>(y + 56)};
    Colour fill = panel;
    if (area.contains(cx, cy)) {
      p.hovering();
      fill = ui::lighten(panel, 12);
    }
    p.round(x, y, 266, 56, 8, fill);

    double bx = x + 14, by = y + 17;
    p.round(bx, by, 22, 22, 5, on ? p.accent : edge);
    p.outlined(bx, by, 22, 22, 5);
    if (on) {
      p.custom(OpHash('V').num(bx).num(by), bx * k, by * k, (bx + 22) * k, (by + 22) * k,
               [&](cairo_t* cr) {
                 // The two lines in one path with a round join: stroked apart, their square
                 // ends leave a notch at the corner.
                 cairo_set_source_rgb(cr, onAccent.r / 255.0, onAccent.g / 255.0,
                                      onAccent.b / 255.0);
                 cairo_set_line_width(cr, 2.5 * k);
                 cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                 cairo_new_path(cr);
                 cairo_move_to(cr, (bx + 5) * k, (by + 11) * k);
                 cairo_line_to(cr, (bx + 10) * k, (by + 16) * k);
                 cairo_line_to(cr, (bx + 17) * k, (by + 6) * k);
                 cairo_stroke(cr);
               });
    }

    {
      // The card's texts are the check box's own name and note.
      bool telling = std::exchange(p.telling, false);
      p.text(p.fit(c.Label, 16, bold, 206), x + 48, c.Note.empty() ? y + 18 : y + 10, 16, bold,
             ink);
      if (!c.Note.empty())
        p.text(p.fit(c.Note, 12, regular, 206), x + 48, y + 32, 12, regular, dim);
      p.telling = telling;
    }
    p.area(hit{.r = area,
               .fn = [this, id = c.ID] { toggle(id); },
               .label = c.Label,
               .kind = access::Kind::checkBox,
               .checked = on,
               .note = c.Note,
               .key = c.ID});
  }

  // Entries of Picked that name no choice count for nothing.
  size_t count = m.picked(ticked).size();

  std::string selectNone = i18n::tr("Select none"), every = i18n::tr("Select all");
  bool all = count == m.Choices.size();
  std::string build = count > 0 ? i18n::trn("Build {n}", "Build {n}", static_cast<int64_t>(count))
                                : i18n::trc("verb", "Build");
  ui::ButtonRow(
      p,
      {{.label = i18n::tr("Back"), .role = Role::back, .fn = [this] { setScreen(scStart); }},
       // One width for both labels: the button does not jump when it is pressed.
       {.label = all ? selectNone : every,
        .fn =
            [this, all] {
              // An emptied list is saved as null, unlike one unticked down to nothing.
              st.Picked.reset();
              if (all) return;
              st.Picked.emplace();
              for (const auto& c : m.Choices) st.Picked->push_back(c.ID);
            },
        .told = {.key = "all"},
        .labels = {selectNone, every}}},
      {{.label = build,
        .role = Role::primary,
        .on = count > 0,
        .fn = [this] { this->build(); },
        .told = {.key = "build"},
        .y = 510,
        .h = 54,
        .least = 200}})
      .draw();
}

void App::toggle(const std::string& id) {
  if (!st.Picked) st.Picked.emplace();
  auto& ids = *st.Picked;
  if (auto it = std::find(ids.begin(), ids.end(), id); it != ids.end()) {
    ids.erase(it);
  } else {
    ids.push_back(id);
  }
}

}  // namespace brasken
