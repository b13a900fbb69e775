// Source archives: a repository at a reference, downloaded from the code host (or kept from
// an earlier download) and unpacked into the build folder.
#pragma once

#include <string>

#include "base/error.h"
#include "sources/download.h"

namespace brasken {

// Downloads repo at ref as a zip archive from the web front base and unpacks it into dest without
// the archive's top folder. A dest holding a ".git" folder is left alone. The download is tried
// again where the network failed, resumed where the code host serves ranges (download.h); the
// hooks hear its progress and its waits on the calling thread, and its cancel breaks it off.
// A resumed archive that fails its own checks is downloaded whole once more.
// The archive of a full 40-digit commit never changes: once it has unpacked, it is kept in
// archivesDir() and later fetches of that commit unpack it from there without a request
// (the result then says so). A kept archive that is damaged is deleted and
// downloaded afresh. At most two commits per repository and 2 GB in all are kept.
struct Fetched {
  bool fromKept = false;  // unpacked from the archive kept since an earlier download
};

namespace sources {

// patience: how long the download waits and tries (tests use shorter waits).
Result<Fetched> fetchFrom(const std::string& base, const std::string& repo, const std::string& ref,
                          const std::string& dest, const DownloadHooks& hooks = {},
                          const Patience& patience = {});

}  // namespace sources

}  // namespace brasken
