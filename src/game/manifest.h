// The game manifest and the all-games catalog: their records, decoding, and the small
// operations that several parts of the launcher share. Finding the game folder from a
// manifest (isGame, filesText, findGame) is in detect.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace brasken {

struct source {
  std::string Repo, Ref, Dir;
};

struct choice {
  std::string ID, Label, Note;
};

struct entry {
  std::string Repo, Title, Platform;
};

struct gameInfo {
  std::string Name;
  std::vector<std::string> Files;
  std::string Steam;
  std::vector<std::string> Registry;
};

struct manifest {
  std::string Title;
  std::string Repo;
  std::string Accent;
  std::map<std::string, std::string> Note;
  gameInfo Game;
  std::vector<source> Sources;
  std::map<std::string, std::vector<std::string>> Setup;
  std::string Play;
  std::vector<choice> Choices;

  // The last element of Repo; "." when Repo is empty.
  std::string name() const;
  // The IDs of the choices that occur in ticked, in manifest order, each once.
  std::vector<std::string> picked(const std::vector<std::string>& ticked) const;

  // Game folder detection (detect.cpp).
  bool isGame(const std::string& folder) const;
  std::string filesText() const;
  std::pair<std::string, std::string> findGame() const;
};

namespace game {

// The value under the OS key when the map has that key (even empty), else under "default".
template <class V>
V perOS(const std::map<std::string, V>& m, const std::string& key) {
  if (auto it = m.find(key); it != m.end()) return it->second;
  if (auto it = m.find("default"); it != m.end()) return it->second;
  return V{};
}

// Decodes a manifest; a manifest with no keys at all is valid. On a type error the other
// fields of m are still filled and the first error is returned. A repository or a source's
// folder that would reach outside the build root (through "..", an absolute path, a drive, a
// device name or a stream, on any system) is an error that names the field.
Status decodeManifest(std::string_view text, manifest& m);
Result<manifest> loadManifest(std::string_view text);
// Decodes the embedded catalog.
Result<std::vector<entry>> loadCatalog();
Result<std::vector<entry>> decodeCatalog(std::string_view text);

}  // namespace game

// The embedded data, fixed at build time.
extern const std::string_view embeddedManifest;  // "game/launcher.json"
extern const std::string_view catalogJSON;

}  // namespace brasken
