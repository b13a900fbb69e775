// The start screen: the game folder, where to build it, the manifest's note, and the build.
#include "app/app.h"
#include "base/i18n.h"
#include "platform/os.h"

namespace brasken {

void App::drawStart(Painter& p) {
  p.card(120, 120, i18n::tr("YOUR GAME"));
  if (m.isGame(st.Game)) {
    p.dot(62, 167, good);
    p.text(found, 76, 156, 17, bold, ink);
    p.text(p.fit(st.Game, 13, mono, 600), 56, 190, 13, mono, dim);
  } else {
    p.dot(62, 167, warn);
    p.text(i18n::tr("{game} was not found yet", {{"game", m.Game.Name}}), 76, 156, 17, bold, ink);
    p.text(i18n::tr("Choose the folder it is installed in: the one with {files}.",
                    {{"files", m.filesText()}}),
           56, 190, 14, regular, dim);
  }
  p.button(674, 162, 170, 40, i18n::tr("Choose folder\u2026"), Role::plain, true,
           [this] { chooseGame(); });

  p.card(256, 100, i18n::tr("WHERE TO BUILD IT"));
  p.text(p.fit(repoDir(), 13, mono, 600), 56, 296, 13, mono, ink);
  p.text(i18n::tr("The build stays here; your game folder is not changed."), 56, 320, 14, regular,
         dim);
  p.button(674, 288, 170, 40, i18n::tr("Change\u2026"), Role::plain, true,
           [this] { chooseRoot(); });

  std::vector<std::string> note = p.wrap(game::perOS(m.Note, osKey), 15, regular, 828);
  for (size_t i = 0; i < note.size(); i++)
    p.text(note[i], 36, 376 + 22 * static_cast<double>(i), 15, regular, dim);

  p.text(i18n::tr("Nothing from the game is downloaded or shared."), 36, 506, 13, regular, dim);

  // The folder is tested again rather than remembered: the disk may change under the screen.
  bool ready = m.isGame(st.Game);
  if (!m.Choices.empty()) {
    p.button(634, 478, 230, 54, i18n::tr("Choose what to build"), Role::primary, ready,
             [this] { setScreen(scChoose); });
  } else {
    p.button(634, 478, 230, 54, i18n::tr("Build my brasken"), Role::primary, ready,
             [this] { build(); });
  }
}

}  // namespace brasken
