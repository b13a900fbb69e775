// Finding the built launchers; see launchers.h.
#include "game/launchers.h"

#include <algorithm>

#include "base/text.h"
#include "platform/desktop.h"
#include "platform/glob.h"
#include "platform/os.h"

namespace brasken {

namespace game {

namespace {

// Whether path, cleaned, lies below root (a cleaned folder).
bool below(const std::string& root, const std::string& path) {
  std::string p = os::clean(path);
  if (p.size() <= root.size() || !p.starts_with(root)) return false;
  return os::isSep(root.back()) || os::isSep(p[root.size()]);
}

}  // namespace

std::vector<std::string> findLaunchersIn(const std::string& dir, const std::string& pattern) {
  std::vector<std::string> out;
  // A pattern that climbs out of the build folder ("../*.sh") offers nothing from outside it:
  // a Play button starts only what the build made.
  std::string root = os::clean(dir);
  std::vector<std::string> exts = windows ? std::vector<std::string>{".cmd", ".lnk", ".bat"}
                                          : std::vector<std::string>{".sh", ".command"};
  for (auto& p : os::glob(os::join({dir, pattern}))) {
    std::string e = text::lower(desktop::extension(p));
    if (below(root, p) && std::find(exts.begin(), exts.end(), e) != exts.end())
      out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace game

}  // namespace brasken
