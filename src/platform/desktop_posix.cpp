// Launchers, shortcuts, opening and the folder dialog on systems other than Windows: the shell,
// desktop entry files, xdg-open, and zenity or kdialog.
#include "base/i18n.h"
#include "base/text.h"
#include "platform/desktop.h"
#include "platform/os.h"

namespace brasken {

namespace desktop {

term::Cmd playCommand(const std::string& launcher) {
  term::Cmd c = term::Command("/bin/sh", {launcher});
  c.dir = os::dirOf(launcher);
  return c;
}

term::Cmd openCommand(const std::string& target) { return term::Command("xdg-open", {target}); }

Result<std::string> makeShortcuts(const std::string& repoName,
                                  const std::vector<std::string>& launchers) {
  std::vector<std::string> folders = {os::join({os::home(), ".local", "share", "applications"})};
  if (auto out = term::Command("xdg-user-dir", {"DESKTOP"}).Output()) {
    std::string d(text::trimSpace(*out));
    if (os::isDir(d)) folders.push_back(d);
  }
  for (const auto& l : launchers) {
    std::string base = os::baseOf(l);
    std::string ext = extension(l);
    std::string name =
        !ext.empty() && text::endsWith(base, ext) ? base.substr(0, base.size() - ext.size()) : base;
    std::string text = "[Desktop Entry]\nType=Application\nName=" + entryString(name) +
                       "\nExec=" + execQuote(l) + "\nPath=" + entryString(os::dirOf(l)) +
                       "\nTerminal=false\n";
    for (const auto& f : folders) {
      // A folder that cannot be made fails the write below, which is reported.
      (void)os::mkdirAll(f, 0755);
      std::string file = os::join({f, repoName + "-" + slug(name) + ".desktop"});
      if (auto st = os::writeFileAtomic(file, text, 0755); !st) return fail(st.error());
    }
  }
  return i18n::tr("The shortcuts are in your applications menu and on the desktop.");
}

Result<std::optional<std::string>> folderDialog(const std::string& title) {
  // A dialog that ends with a status other than 0 was cancelled.
  auto zenity =
      term::Command("zenity", {"--file-selection", "--directory", "--title=" + title}).Output();
  if (zenity) return std::optional<std::string>(*zenity);
  if (zenity.error().kind == Error::exited) return std::optional<std::string>();
  auto kdialog =
      term::Command("kdialog", {"--getexistingdirectory", os::home(), "--title", title}).Output();
  if (kdialog) return std::optional<std::string>(*kdialog);
  if (kdialog.error().kind == Error::exited) return std::optional<std::string>();
  return fail(i18n::tr("No folder dialog here: install zenity or kdialog to choose a folder."));
}

}  // namespace desktop

}  // namespace brasken
