// Steam's install folders as Linux users have them: the native install's links and folder,
// the Flatpak and the Snap installs.
#include "platform/os.h"
#include "platform/steam_folders.h"

namespace brasken {

namespace os {

std::vector<std::string> steamRoots() {
  std::string h = home();
  return {
      join({h, ".steam", "root"}),
      join({h, ".steam", "steam"}),
      join({h, ".local", "share", "Steam"}),
      join({h, ".var", "app", "com.valvesoftware.Steam", ".local", "share", "Steam"}),
      join({h, "snap", "steam", "common", ".local", "share", "Steam"}),
  };
}

}  // namespace os

}  // namespace brasken
