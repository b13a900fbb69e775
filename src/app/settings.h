// Build settings, fixed when the executable is built (CMake cache variables).
#pragma once

#include <string>

// The installer's own release tag, such as "v0.7.1".
extern const char* const version;
// The commit of the game's repository that a build fetches. The all-games mode replaces it
// with a picked game's release tag, on the UI thread only.
extern std::string commit;
// Default of the all flag: "true" turns the all-games mode on.
extern const char* const allSetting;
// The code host's web front, REST interface and raw-file service (no closing slash).
extern const char* const webBase;
extern const char* const apiBase;
extern const char* const rawBase;
