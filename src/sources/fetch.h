// Source archives: a repository at a reference, downloaded from the code host (or kept from
// an earlier download) and unpacked into the build folder.
#pragma once

#include <memory>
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

// A source on its way to its folder: downloaded (or found kept) and unpacked beside the folder as
// its bytes came, waiting to move in. Sources that download side by side move in one after
// another, in the order in which their folders must be filled.
struct Incoming;
struct IncomingFree {
  void operator()(Incoming* in) const;
};
using IncomingPtr = std::unique_ptr<Incoming, IncomingFree>;

namespace sources {

// patience: how long the download waits and tries (tests use shorter waits).
Result<Fetched> fetchFrom(const std::string& base, const std::string& repo, const std::string& ref,
                          const std::string& dest, const DownloadHooks& hooks = {},
                          const Patience& patience = {});

// fetchFrom in two halves. prepare downloads and unpacks beside dest; it fails where the
// download failed or the archive came damaged, and then dest was not touched. place moves
// what came into dest (a kept archive is unpacked there now), and fails as fetchFrom does where
// an entry was refused or failed, the entries before it placed. The hooks must outlive place.
Result<IncomingPtr> prepare(const std::string& base, const std::string& repo,
                            const std::string& ref, const std::string& dest,
                            const DownloadHooks& hooks = {}, const Patience& patience = {});
Result<Fetched> place(Incoming& in);

}  // namespace sources

}  // namespace brasken
