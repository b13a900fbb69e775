// Launchers, shortcuts, opening and the folder dialog on systems other than Windows: the shell,
// desktop entry files, xdg-open, and zenity or kdialog.
#include "base/text.h"
#include "platform/desktop.h"
#include "platform/os.h"

term::Cmd playCommand(const std::string& launcher) {
  term::Cmd c = term::Command("/bin/sh", {launcher});
  c.dir = dirOf(launcher);
  return c;
}

term::Cmd openCommand(const std::string& target) { return term::Command("xdg-open", {target}); }

std::string makeShortcuts(const manifest& m, const std::vector<std::string>& launchers) {
  std::vector<std::string> folders = {join({home(), ".local", "share", "applications"})};
  if (auto out = term::Command("xdg-user-dir", {"DESKTOP"}).Output()) {
    std::string d(trimSpace(*out));
    if (isDir(d)) folders.push_back(d);
  }
  for (const auto& l : launchers) {
    std::string base = baseOf(l);
    std::string ext = extension(l);
    std::string name =
        !ext.empty() && endsWith(base, ext) ? base.substr(0, base.size() - ext.size()) : base;
    std::string text = "[Desktop Entry]\nType=Application\nName=" + entryString(name) +
                       "\nExec=" + execQuote(l) + "\nPath=" + entryString(dirOf(l)) +
                       "\nTerminal=false\n";
    for (const auto& f : folders) {
      (void)mkdirAll(f, 0755);
      std::string file = join({f, m.name() + "-" + slug(name) + ".desktop"});
      if (auto st = writeFileAtomic(file, text, 0755); !st)
        return "Could not make the shortcuts: " + st.error().msg;
    }
  }
  return "The shortcuts are in your applications menu and on the desktop.";
}

DialogResult folderDialog(const std::string& title) {
  DialogResult r;
  auto zenity =
      term::Command("zenity", {"--file-selection", "--directory", "--title=" + title}).Output();
  if (zenity) {
    r.chosen = true;
    r.out = *zenity;
    return r;
  }
  if (startsWith(zenity.error().msg, "exit status")) return r;  // cancelled
  auto kdialog =
      term::Command("kdialog", {"--getexistingdirectory", home(), "--title", title}).Output();
  if (kdialog) {
    r.chosen = true;
    r.out = *kdialog;
    return r;
  }
  if (startsWith(kdialog.error().msg, "exit status")) return r;
  r.problem = "No folder dialog here: install zenity or kdialog to choose a folder.";
  return r;
}
