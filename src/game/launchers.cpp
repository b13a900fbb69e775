// Finding the built launchers; see launchers.h.
#include "game/launchers.h"

#include <algorithm>

#include "base/text.h"
#include "platform/desktop.h"
#include "platform/glob.h"
#include "platform/os.h"

namespace brasken {

namespace game {

std::vector<std::string> findLaunchersIn(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> out;
  std::vector<std::string> exts = windows ? std::vector<std::string>{".cmd", ".lnk", ".bat"}
                                          : std::vector<std::string>{".sh", ".command"};
  for (auto& p : os::glob(os::join({dir, pattern}))) {
    std::string e = text::lower(desktop::extension(p));
    if (std::find(exts.begin(), exts.end(), e) != exts.end()) out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace game

}  // namespace brasken
