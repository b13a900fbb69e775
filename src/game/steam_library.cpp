// Steam's libraries; see steam_library.h.
#include "game/steam_library.h"

#include <re2/re2.h>

#include "platform/os.h"
#include "platform/steam_folders.h"

namespace brasken {

namespace {

// A quoted "path" key and its quoted value, at any depth of Steam's library file. The value
// escapes a quote and a backslash with a backslash.
const RE2& vdfPath() {
  static const RE2 re(R"re("path"\s+"((?:[^"\\]|\\.)+)")re", [] {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);  // the file may hold any bytes
    o.set_log_errors(false);
    return o;
  }());
  return re;
}

}  // namespace

namespace game {

std::vector<std::string> steamLibraries() {
  std::vector<std::string> out;
  for (const auto& root : os::steamRoots()) {
    if (root.empty() || !os::isDir(root)) continue;
    out.push_back(root);
    auto text = os::readFile(os::join({root, "steamapps", "libraryfolders.vdf"}));
    if (!text) continue;
    for (std::string& p : libraryPaths(*text)) out.push_back(std::move(p));
  }
  return out;
}

std::vector<std::string> libraryPaths(std::string_view vdf) {
  std::vector<std::string> out;
  re2::StringPiece in(vdf.data(), vdf.size());
  std::string value;
  while (RE2::FindAndConsume(&in, vdfPath(), &value)) {
    std::string path;
    for (size_t i = 0; i < value.size(); i++)
      path += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
    out.push_back(std::move(path));
  }
  return out;
}

}  // namespace game

}  // namespace brasken
