// Launchers, shortcuts, opening and the folder dialog on Windows: cmd's start, PowerShell
// scripts and the URL protocol handler, every child without a console window.
#include "base/text.h"
#include "platform/desktop.h"
#include "platform/os.h"

namespace {

const char* const shortcutScript =
    "$d = [Environment]::GetFolderPath('Desktop'); foreach ($t in $env:TARGETS -split '[|]') { "
    "$s = (New-Object -ComObject WScript.Shell).CreateShortcut((Join-Path $d "
    "([IO.Path]::GetFileNameWithoutExtension($t) + '.lnk'))); $s.TargetPath = $t; "
    "$s.WorkingDirectory = Split-Path $t; $s.Save() }";

const char* const dialogScript =
    "Add-Type -AssemblyName System.Windows.Forms; $d = New-Object "
    "System.Windows.Forms.FolderBrowserDialog; $d.Description = $env:PICK_TITLE; if "
    "($d.ShowDialog() -eq 'OK') { $d.SelectedPath }";

}  // namespace

term::Cmd playCommand(const std::string& launcher) {
  term::Cmd c = term::Command("cmd", {"/c", "start", "", baseOf(launcher)});
  c.dir = dirOf(launcher);
  return c;
}

term::Cmd openCommand(const std::string& target) {
  return term::Command("rundll32", {"url.dll,FileProtocolHandler", target});
}

Result<std::string> makeShortcuts(const manifest&, const std::vector<std::string>& launchers) {
  term::Cmd c = term::Command("powershell", {"-NoProfile", "-Command", shortcutScript});
  c.env = {"TARGETS=" + joinText(launchers, "|")};
  if (auto st = c.Run(); !st) return fail(st.error());
  return std::string("The shortcuts are on your desktop.");
}

Result<std::optional<std::string>> folderDialog(const std::string& title) {
  term::Cmd c = term::Command("powershell", {"-NoProfile", "-STA", "-Command", dialogScript});
  c.env = {"PICK_TITLE=" + title};
  if (auto out = c.Output()) return std::optional<std::string>(*out);
  return std::optional<std::string>();
}
