// The launchers that a build leaves in its folder: the files that the manifest's play pattern
// matches with this system's launcher extensions.
#pragma once

#include <string>
#include <vector>

namespace brasken {

namespace game {

// The launchers under dir that pattern matches, sorted; on Windows .cmd, .lnk and .bat files,
// elsewhere .sh and .command files, in any letter case. Nothing outside dir counts, wherever
// the pattern points.
std::vector<std::string> findLaunchersIn(const std::string& dir, const std::string& pattern);

}  // namespace game

}  // namespace brasken
