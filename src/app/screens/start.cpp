// The start screen: the game folder, where to build it, the manifest's note, and the build.
#include "app/app.h"
#include "base/i18n.h"
#include "base/text.h"
#include "platform/os.h"

namespace brasken {

void App::drawStart(Painter& p) {
  p.card(120, 120, i18n::tr("YOUR GAME"));
  // The buttons keep the cards' right edge and take the room their labels need; the texts
  // beside them keep to what is left.
  std::string chooseLabel = i18n::tr("Choose folder\u2026"), changeLabel = i18n::tr("Change\u2026");
  double bw = p.buttonWidth({chooseLabel, changeLabel}, 40, Role::plain, 170);
  double room = 770 - bw;
  // A hint in a card: at most two lines of 14 at (56, y), dy apart; a longer one ends with "…"
  // on the second.
  auto twoLines = [&](const std::string& s, double y, double dy) {
    std::vector<std::string> ls = p.wrap(s, 14, regular, room);
    if (ls.size() > 2) {
      std::vector<std::string> rest(ls.begin() + 1, ls.end());
      ls = {ls[0], p.fit(text::joinText(rest, " "), 14, regular, room)};
    }
    for (size_t i = 0; i < ls.size(); i++)
      p.text(ls[i], 56, y + dy * static_cast<double>(i), 14, regular, dim);
  };
  if (m.isGame(st.Game)) {
    p.dot(62, 167, good);
    p.text(p.fit(found, 17, bold, room - 20), 76, 156, 17, bold, ink);
    p.text(p.fit(st.Game, 13, mono, room), 56, 190, 13, mono, dim);
  } else {
    p.dot(62, 167, warn);
    p.text(
        p.fit(i18n::tr("{game} was not found yet", {{"game", m.Game.Name}}), 17, bold, room - 20),
        76, 156, 17, bold, ink);
    twoLines(i18n::tr("Choose the folder it is installed in: the one with {files}.",
                      {{"files", m.filesText()}}),
             190, 18);
  }
  p.button(844 - bw, 162, bw, 40, chooseLabel, Role::plain, true, [this] { chooseGame(); });

  p.card(256, 100, i18n::tr("WHERE TO BUILD IT"));
  p.text(p.fit(repoDir(), 13, mono, room), 56, 296, 13, mono, ink);
  twoLines(i18n::tr("The build stays here; your game folder is not changed."), 320, 17);
  p.button(844 - bw, 288, bw, 40, changeLabel, Role::plain, true, [this] { chooseRoot(); });

  std::vector<std::string> note = p.wrap(game::perOS(m.Note, osKey), 15, regular, 828);
  for (size_t i = 0; i < note.size(); i++)
    p.text(note[i], 36, 376 + 22 * static_cast<double>(i), 15, regular, dim);

  p.text(p.fit(i18n::tr("Nothing from the game is downloaded or shared."), 13, regular, 560), 36,
         506, 13, regular, dim);

  // The folder is tested again rather than remembered: the disk may change under the screen.
  bool ready = m.isGame(st.Game);
  if (!m.Choices.empty()) {
    std::string label = i18n::tr("Choose what to build");
    double w = p.buttonWidth({label}, 54, Role::primary, 230);
    p.button(864 - w, 478, w, 54, label, Role::primary, ready, [this] { setScreen(scChoose); });
  } else {
    std::string label = i18n::tr("Build my brasken");
    double w = p.buttonWidth({label}, 54, Role::primary, 230);
    p.button(864 - w, 478, w, 54, label, Role::primary, ready, [this] { build(); });
  }
}

}  // namespace brasken
