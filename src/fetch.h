// The code host: source archives and their unpacking, and release queries.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "error.h"
#include "manifest.h"

// Downloads repo at ref as a zip archive from webBase and unpacks it into dest without the
// archive's top folder. A dest holding a ".git" folder is left alone. cancel, when given and
// set, breaks off a download under way.
// progress, when given, hears how many bytes have arrived, a few times a second.
Status fetch(const std::string& repo, const std::string& ref, const std::string& dest,
             const std::atomic<bool>* cancel = nullptr,
             const std::function<void(uint64_t)>& progress = nullptr);
Status unzip(const std::string& zipPath, const std::string& dest);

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
