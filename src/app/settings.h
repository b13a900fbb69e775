// Build settings, fixed when the executable is built (CMake cache variables).
#pragma once

#include <string>

namespace brasken {

// The installer's own release tag, such as "v0.7.1".
extern const char* const version;
// The commit of the game's repository that a build fetches (the record takes it as its own;
// the all-games mode fetches a picked game's release tag instead).
extern const std::string commit;
// Default of the all flag: "true" turns the all-games mode on.
extern const char* const allSetting;
// The code host's web front, REST interface and raw-file service (no closing slash).
extern const char* const webBase;
extern const char* const apiBase;
extern const char* const rawBase;

}  // namespace brasken
