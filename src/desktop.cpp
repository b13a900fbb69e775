// Launchers: finding them in the build folder, starting them, shortcuts to them, and handing
// files and pages to the system. Each system's forms are in desktop_posix.cpp and
// desktop_windows.cpp.
#include <re2/re2.h>

#include <algorithm>

#include "app.h"
#include "glob.h"
#include "os.h"
#include "text.h"

namespace {

// The extension of a path: from the last "." after the last separator, dot included.
std::string extension(const std::string& path) {
  for (size_t i = path.size(); i > 0; i--) {
    char c = path[i - 1];
    if (c == '/' || c == '\\') return "";
    if (c == '.') return path.substr(i - 1);
  }
  return "";
}

}  // namespace

void App::findLaunchers() {
  launchers.clear();
  std::vector<std::string> exts =
      windows ? std::vector<std::string>{".cmd", ".lnk", ".bat"} : std::vector<std::string>{".sh", ".command"};
  for (auto& p : glob(join({repoDir(), m.Play}))) {
    std::string e = lower(extension(p));
    if (std::find(exts.begin(), exts.end(), e) != exts.end()) launchers.push_back(std::move(p));
  }
  std::sort(launchers.begin(), launchers.end());
}

std::string slug(const std::string& s) {
  static const RE2 others("[^a-z0-9]+");
  std::string out = lower(s);
  RE2::GlobalReplace(&out, others, "-");
  size_t b = out.find_first_not_of('-');
  if (b == std::string::npos) return "";
  size_t e = out.find_last_not_of('-');
  return out.substr(b, e - b + 1);
}
