// Source archives: a repository at a reference, downloaded from the code host (or kept from
// an earlier download) and unpacked into the build folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

// Downloads repo at ref as a zip archive from webBase and unpacks it into dest without the
// archive's top folder. A dest holding a ".git" folder is left alone. cancel, when given and
// set, breaks off a download under way within a tenth of a second. progress, when given, hears
// the bytes received so far, at most four times a second and once more at the end, on the
// calling thread.
// The archive of a full 40-digit commit never changes: once it has unpacked, it is kept in
// archivesDir() and later fetches of that commit unpack it from there without a request
// (the result then says so). A kept archive that is damaged is deleted and
// downloaded afresh. At most two commits per repository and 2 GB in all are kept.
struct Fetched {
  bool fromKept = false;  // unpacked from the archive kept since an earlier download
};
Result<Fetched> fetch(const std::string& repo, const std::string& ref, const std::string& dest,
                      const std::atomic<bool>* cancel = nullptr,
                      const std::function<void(uint64_t bytesSoFar)>& progress = {});
// fetch against another web front than webBase (tests use a local one).
Result<Fetched> fetchFrom(const std::string& base, const std::string& repo, const std::string& ref,
                          const std::string& dest, const std::atomic<bool>* cancel = nullptr,
                          const std::function<void(uint64_t bytesSoFar)>& progress = {});
