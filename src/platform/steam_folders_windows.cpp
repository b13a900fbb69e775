// Windows form of Steam's install folders: where its registry values say, then its usual
// folder.
#include "platform/registry.h"
#include "platform/steam_folders.h"

namespace brasken {

namespace os {

std::vector<std::string> steamRoots() {
  // A value that cannot be read names no folder.
  return {regValue("HKCU\\Software\\Valve\\Steam\\SteamPath").value_or(""),
          regValue("HKLM\\SOFTWARE\\WOW6432Node\\Valve\\Steam\\InstallPath").value_or(""),
          "C:\\Program Files (x86)\\Steam"};
}

}  // namespace os

}  // namespace brasken
