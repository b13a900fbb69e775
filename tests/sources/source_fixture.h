// What the tests of the source archives share: a private folder per test with the temporary
// and cache folders inside it, the fake code host on 127.0.0.1, and zip entries and modes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/text.h"
#include "codehost.h"
#include "platform/os.h"
#include "sources/download.h"
#include "sources/fetch.h"
#include "sources/unzip.h"
#include "sources/unzip_stream.h"
#include "testutil.h"

namespace brasken {

namespace fs = std::filesystem;
using codehost::ZipEntry;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

inline const std::string kRepo = "owner/name";
inline const std::string kRef = "0123abcd";
inline const std::string kArchive = "/owner/name/archive/0123abcd.zip";

// A private folder per test, with the temporary folder pointing into it so that leftover
// temporary archives can be counted.
class FetchTest : public testing::Test {
 protected:
  void SetUp() override {
    static const fs::path base = fs::temp_directory_path();
    root = base / ("sources_test-" + std::to_string(getpid()));
    removeTree(root.string());
    fs::create_directories(root / "tmp");
    tmpEnv.emplace(std::initializer_list<std::pair<const std::string, std::string>>{
        {tempVar, (root / "tmp").string()}, {cacheVar, (root / "cache").string()}});
    dest = (root / "out").string();
  }
  void TearDown() override {
    for (const auto& e : fs::directory_iterator(root / "tmp"))
      ADD_FAILURE() << "left behind: " << e.path().filename();
    tmpEnv.reset();
    removeTree(root.string());
  }

  Status fetchHere(const std::atomic<bool>* cancel = nullptr,
                   const std::function<void(uint64_t)>& progress = {}) {
    DownloadHooks hooks;
    hooks.cancel = cancel;
    hooks.progress = progress;
    hooks.notice = [this](const std::string& line) { notices.push_back(line); };
    auto r = sources::fetchFrom(host.base(), kRepo, kRef, dest, hooks, patience);
    if (!r) return fail(r.error());
    return {};
  }
  std::string at(const std::string& rel) const { return (fs::path(dest) / rel).string(); }
  // Unpacks the entries into dest from an archive's file, or with streaming set as they would
  // arrive, a few bytes at a time; the error's text, or "".
  std::string unzipHere(const std::vector<ZipEntry>& entries) {
    std::string zip = (root / "a.zip").string();
    codehost::writeZip(zip, entries);
    if (!streaming) {
      auto st = sources::unzip(zip, dest);
      return st ? "" : st.error().msg;
    }
    return streamHere(codehost::readBytes(zip), 7);
  }
  std::string streamHere(std::string_view bytes, size_t chunk) {
    std::string zip = (root / "streamed.zip").string();
    codehost::writeBytes(zip, bytes);
    Status st;
    {
      sources::StreamUnzip un(dest);
      for (size_t k = 0; k < bytes.size() && st; k += chunk) st = un.take(bytes.substr(k, chunk));
      if (st) st = un.finish();
      if (st || !un.broken()) st = un.place(zip);
    }
    fs::remove(zip);
    return st ? "" : st.error().msg;
  }

  fs::path root;
  std::optional<ScopedEnv> tmpEnv;
  // Waits of a hundredth of what a user waits: the tries and their order are the same.
  Patience patience{.firstWait = milliseconds(10), .longestWait = milliseconds(600)};
  std::vector<std::string> notices;
  std::string dest;
  bool streaming = false;
  codehost::Server host;
};

// The tests of unpacking, once from the archive's file and once as it arrives.
class Unpacking : public FetchTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    streaming = GetParam();
  }
};

// The permission bits as this system keeps them: Windows keeps only whether the owner may
// write, so there only that bit of a mode counts.
inline unsigned modeOf(const std::string& path) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return 0xFFFF;
  auto bits = static_cast<unsigned>(st.permissions()) & 07777;
  return windows ? bits & 0200 : bits;
}
inline unsigned mode(unsigned posix) { return windows ? posix & 0200 : posix; }

inline std::string contents(const std::string& path) { return codehost::readBytes(path); }

inline ZipEntry file(std::string name, std::string data, unsigned perm = 0644) {
  return {.name = std::move(name), .data = std::move(data), .perm = perm};
}
inline ZipEntry dir(std::string name) {
  return {.name = std::move(name), .kind = ZipEntry::Dir, .perm = 0755};
}

inline const std::string kHostFixture = std::string(FIXTURES) + "/codehost";

// An archive of about n bytes that does not compress, in three files, so that a part of
// another archive put in its middle fails its checks.
inline std::string bigArchive(size_t n, char seed) {
  std::string data(n / 3, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (char& ch : data) {
    x = x * 1664525u + 1013904223u;
    ch = static_cast<char>(x >> 24);
  }
  std::vector<ZipEntry> entries;
  for (const char* name : {"top/a", "top/b", "top/c"})
    entries.push_back({.name = name, .data = data, .store = true});
  return codehost::zipBytes(entries);
}

// A size as the line under way and the notices write it.
inline std::string mb(size_t bytes) {
  return text::strf("%.1f MB", static_cast<double>(bytes) / 1e6);
}

}  // namespace brasken
