// Source archives of full 40-digit commits, kept in the user's cache folder so that a rebuild
// unpacks them without asking the code host: a commit's archive never changes.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace brasken {

namespace sources {

// The folder of kept archives under the user's cache folder.
Result<std::string> archivesDir();
// Where the archive of repo at a commit is kept: "<owner>@<name>@<commit>.zip" ('@' is in no
// owner or repository name). Nothing when nothing is kept: a branch or a tag moves, a name
// that is not a plain owner/name never becomes a file name, and without a cache folder (the
// diagnostics log says why) archives are only downloaded.
std::optional<std::string> keptPath(const std::string& repo, const std::string& ref);
// At most the two newest commits of each repository, and 2 GB in all, the oldest going first;
// the archive just kept counts first (an archive of more than 2 GB alone is not kept).
// A download's own archive is written in the folder under a name that starts with tempPrefix
// and renamed once whole; one left for a week by a launcher that ended goes too.
void prune(const std::string& dir, const std::string& justKept);

}  // namespace sources

// The start of a download's temporary archive's name.
extern const char* const tempPrefix;

}  // namespace brasken
