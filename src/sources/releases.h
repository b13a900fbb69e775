// Releases on the code host: the installer's update notice and the all-games picker's
// manifests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "game/manifest.h"

namespace brasken {

struct NewRelease {
  std::string tag;
  std::string url;  // the release's page
};

namespace sources {

// The deciding release of a release list: the first that is not a draft, unless its tag is
// version. Nothing when there is none; an error when the list is no JSON array.
Result<std::optional<NewRelease>> newer(std::string_view list, const std::string& version);
// A newer release of repo than version, asked of the REST interface apiBase with the
// five-second limit; nothing when version is the newest.
Result<std::optional<NewRelease>> latestFrom(const std::string& apiBase, const std::string& repo,
                                             const std::string& version);
// The body of an address, with the 20-second limit.
Result<std::string> get(const std::string& url);

struct Release {
  std::string tag;
  manifest m;
};

// The newest release's tag (from apiBase) and the manifest stored at that tag (from rawBase).
Result<Release> releaseFrom(const std::string& apiBase, const std::string& rawBase,
                            const std::string& repo);

}  // namespace sources

}  // namespace brasken
