// The saved per-game state and its file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace brasken {

struct state {
  std::string Root;
  std::string Game;
  std::string Built;
  // Absent when never set (written as null), apart from an emptied list (written as []).
  std::optional<std::vector<std::string>> Picked;
};

namespace game {

// The file's exact text: two-blank indent, keys in order, no line end after the last brace.
std::string encodeState(const state& st);
// Decodes over the fields already in st; the first error, while the other keys still apply.
Status decodeState(std::string_view text, state& st);

// Whether the game of a repository has a successful build recorded in its state file.
bool built(const std::string& repo);
// The folder that holds the state files (and the diagnostics log): "" when neither the
// configuration folder nor the home folder can be told.
std::string stateDir();

}  // namespace game

}  // namespace brasken
