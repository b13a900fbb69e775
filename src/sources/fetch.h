// The code host: source archives and their unpacking, and release queries.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "game/manifest.h"

// Downloads repo at ref as a zip archive from webBase and unpacks it into dest without the
// archive's top folder. A dest holding a ".git" folder is left alone. cancel, when given and
// set, breaks off a download under way within a tenth of a second. progress, when given, hears
// the bytes received so far, at most four times a second and once more at the end, on the
// calling thread.
// The archive of a full 40-digit commit never changes: once it has unpacked, it is kept in
// archivesDir() and later fetches of that commit unpack it from there without a request
// (fromKept, when given, then says so). A kept archive that is damaged is deleted and
// downloaded afresh. At most two commits per repository and 2 GB in all are kept.
Status fetch(const std::string& repo, const std::string& ref, const std::string& dest,
             const std::atomic<bool>* cancel = nullptr,
             const std::function<void(uint64_t bytesSoFar)>& progress = {},
             bool* fromKept = nullptr);
// fetch against another web front than webBase (tests use a local one).
Status fetchFrom(const std::string& base, const std::string& repo, const std::string& ref,
                 const std::string& dest, const std::atomic<bool>* cancel = nullptr,
                 const std::function<void(uint64_t bytesSoFar)>& progress = {},
                 bool* fromKept = nullptr);
// The folder of kept archives under the user's cache folder; "" when there is none.
std::string archivesDir();
// Unpacks an archive into dest without its top folder; entries that would land outside dest
// stop it with an error, and what was unpacked before stays.
Status unzip(const std::string& zipPath, const std::string& dest,
             const std::atomic<bool>* cancel = nullptr);

// The deciding release of a release list: the first that is not a draft, unless its tag is
// version. Two empty texts otherwise.
std::pair<std::string, std::string> newer(std::string_view list, const std::string& version);
// A newer release of repo than version (tag, page address); two empty texts on any failure.
std::pair<std::string, std::string> latest(const std::string& repo, const std::string& version);
// The body of an address, with the 20-second limit.
Result<std::string> get(const std::string& url);
struct Release {
  std::string tag;
  manifest m;
};
// The newest release's tag and the manifest stored at that tag.
Result<Release> release(const std::string& repo);

// latest and release against other addresses than apiBase and rawBase.
std::pair<std::string, std::string> latestFrom(const std::string& apiBase, const std::string& repo,
                                               const std::string& version);
Result<Release> releaseFrom(const std::string& apiBase, const std::string& rawBase,
                            const std::string& repo);
