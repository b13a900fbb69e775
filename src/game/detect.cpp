// Finding the user's game folder: the folder test against the manifest's files, the files in
// words, and the search of the registry and the Steam libraries.
#include "base/i18n.h"
#include "base/text.h"
#include "game/manifest.h"
#include "game/steam_library.h"
#include "platform/glob.h"
#include "platform/os.h"
#include "platform/registry.h"

namespace brasken {

namespace {

bool hasFile(const std::string& folder, const std::string& entry) {
  std::vector<std::string> alts = text::split(entry, "|");
  if (alts.size() > 1) {
    for (const auto& a : alts)
      if (hasFile(folder, a)) return true;
    return false;
  }
  if (entry.find_first_of("*?[") == std::string::npos)
    return os::fileExists(os::join({folder, entry}));
  std::string pattern = text::lower(entry);
  for (const auto& e : os::listDir(folder)) {
    if (e.dir) continue;
    auto m = os::matchName(pattern, text::lower(e.name));
    if (!m) return false;  // a malformed pattern matches nothing
    if (*m) return true;
  }
  return false;
}

}  // namespace

bool manifest::isGame(const std::string& folder) const {
  if (folder.empty()) return false;
  for (const auto& f : Game.Files)
    if (!hasFile(folder, f)) return false;
  return true;
}

std::string manifest::filesText() const {
  std::vector<std::string> entries;
  for (const auto& f : Game.Files) {
    std::vector<std::string> kept, seen;
    for (const auto& a : text::split(f, "|")) {
      std::string l = text::lower(a);
      bool dup = false;
      for (const auto& s : seen) dup = dup || s == l;
      if (dup) continue;
      seen.push_back(l);
      kept.push_back(a);
    }
    // Each alternative and each further file is one more placeholder in a whole sentence, so
    // that a language can put its own word and order around them.
    std::string alternatives;
    for (const auto& k : kept)
      alternatives = alternatives.empty()
                         ? k
                         : i18n::tr("{first} or {next}", {{"first", alternatives}, {"next", k}});
    entries.push_back(alternatives);
  }
  std::string all;
  for (const auto& e : entries)
    all = all.empty() ? e : i18n::tr("{first} and {next}", {{"first", all}, {"next", e}});
  return all;
}

std::pair<std::string, std::string> manifest::findGame() const {
  for (const auto& path : Game.Registry) {
    std::string v = os::regValue(path).value_or("");
    while (!v.empty() && v.back() == '\\') v.pop_back();
    if (isGame(v)) return {v, i18n::tr("Found on this computer")};
  }
  if (!Game.Steam.empty()) {
    for (const auto& lib : game::steamLibraries()) {
      std::string folder = os::join({lib, "steamapps", "common", Game.Steam});
      if (isGame(folder)) return {folder, i18n::tr("Found in your Steam library")};
    }
  }
  return {};
}

}  // namespace brasken
