// Source archives against the fake code host on 127.0.0.1: downloading, unpacking, and the
// archives kept between builds.
#include "sources/fetch.h"

#include "sources/unzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "base/text.h"
#include "codehost.h"
#include "platform/log.h"
#include "platform/os.h"
#include "platform/proxy.h"
#include "testutil.h"

namespace fs = std::filesystem;
using codehost::ZipEntry;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

const std::string kRepo = "owner/name";
const std::string kRef = "0123abcd";
const std::string kArchive = "/owner/name/archive/0123abcd.zip";

// A private folder per test, with the temporary folder pointing into it so that leftover
// temporary archives can be counted.
class FetchTest : public testing::Test {
 protected:
  void SetUp() override {
    static const fs::path base = fs::temp_directory_path();
    root = base / ("fetch_test-" + std::to_string(getpid()));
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
    auto r = fetchFrom(host.base(), kRepo, kRef, dest, hooks, patience);
    if (!r) return fail(r.error());
    return {};
  }
  std::string at(const std::string& rel) const { return (fs::path(dest) / rel).string(); }
  std::string unzipHere(const std::vector<ZipEntry>& entries) {
    std::string zip = (root / "a.zip").string();
    codehost::writeZip(zip, entries);
    auto st = unzip(zip, dest);
    return st ? "" : st.error().msg;
  }

  fs::path root;
  std::optional<ScopedEnv> tmpEnv;
  // Waits of a hundredth of what a user waits: the tries and their order are the same.
  Patience patience{.firstWait = milliseconds(10), .longestWait = milliseconds(600)};
  std::vector<std::string> notices;
  std::string dest;
  codehost::Server host;
};

// The permission bits as this system keeps them: Windows keeps only whether the owner may
// write, so there only that bit of a mode counts.
unsigned modeOf(const std::string& path) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return 0xFFFF;
  auto bits = static_cast<unsigned>(st.permissions()) & 07777;
  return windows ? bits & 0200 : bits;
}
unsigned mode(unsigned posix) { return windows ? posix & 0200 : posix; }

std::string contents(const std::string& path) { return codehost::readBytes(path); }

ZipEntry file(std::string name, std::string data, unsigned perm = 0644) {
  return {.name = std::move(name), .data = std::move(data), .perm = perm};
}
ZipEntry dir(std::string name) {
  return {.name = std::move(name), .kind = ZipEntry::Dir, .perm = 0755};
}

const std::string kHostFixture = std::string(FIXTURES) + "/codehost";

TEST_F(FetchTest, UnpacksFixtureWithoutTopFolder) {
  host.prefix("/", codehost::tree(kHostFixture));
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(contents(at("src/main.c")), "int main(void) { return 0; }\n");
  EXPECT_EQ(modeOf(at("README.md")), mode(0644));
  EXPECT_EQ(modeOf(at("setup.sh")), mode(0755));
  EXPECT_FALSE(fs::exists(at("name-0123abcd")));
  EXPECT_EQ(host.requests(), std::vector<std::string>{kArchive});

  auto st = fetchFrom(host.base(), kRepo, "nosuchref", (root / "other").string());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg, "downloading owner/name: 404 Not Found");
}

TEST_F(FetchTest, ModesLinksAndTopLevelNames) {
  // A strict umask shows whether the mode is set after creation, not just asked for.
  mode_t old = umask(077);
  host.route(kArchive,
             codehost::body(codehost::zipBytes({
                 dir("top/"),
                 file("top/bin/run", "#!/bin/sh\n", 0755),
                 file("top/secret", "s", 0600),
                 file("top/own", "o", 0700),
                 {.name = "top/link", .data = "secret", .kind = ZipEntry::Link, .perm = 0777},
                 {.name = "top/dos.txt", .data = "d", .unixAttrs = false},
                 file("toplevel.txt", "t"),
                 dir("top/empty/"),
             })));
  auto st = fetchHere();
  umask(old);
  ASSERT_TRUE(st) << st.error().msg;
  EXPECT_EQ(modeOf(at("bin/run")), mode(0755));
  EXPECT_EQ(modeOf(at("secret")), mode(0644));
  EXPECT_EQ(modeOf(at("own")), mode(0744));
  EXPECT_EQ(modeOf(at("dos.txt")), mode(0644));
  EXPECT_TRUE(fs::is_directory(at("empty")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("link"))));
  EXPECT_FALSE(fs::exists(at("toplevel.txt")));
  EXPECT_FALSE(fs::exists(root / "toplevel.txt"));
}

TEST_F(FetchTest, UnpackingAgainOverwritesAndKeepsOldFiles) {
  EXPECT_EQ(unzipHere({file("v1/a", "one", 0755), file("v1/sub/b", "bee")}), "");
  EXPECT_EQ(unzipHere({file("v2/a", "two"), file("v2/c", "sea")}), "");
  EXPECT_EQ(contents(at("a")), "two");
  EXPECT_EQ(modeOf(at("a")), mode(0644));
  EXPECT_EQ(contents(at("sub/b")), "bee");
  EXPECT_EQ(contents(at("c")), "sea");
}

TEST_F(FetchTest, GitFolderIsLeftAloneButGitFileIsNot) {
  host.route(kArchive, codehost::body(codehost::zipBytes({file("top/a", "new")})));

  fs::create_directories(fs::path(dest) / ".git");
  ASSERT_TRUE(fetchHere());
  EXPECT_FALSE(fs::exists(at("a")));
  EXPECT_TRUE(host.requests().empty());

  fs::remove_all(dest);
  fs::create_directories(dest);
  codehost::writeBytes(at(".git"), "gitdir: elsewhere\n");
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(contents(at("a")), "new");
}

TEST_F(FetchTest, AnswerErrorsAndHowOftenTheyAreTried) {
  // A server's trouble may pass and is tried five times; an answer about the request itself
  // would come again alike and ends the download at once.
  struct Case {
    const char* what;
    codehost::Handler answer;
    std::string want;
    size_t tries;
    std::string firstWait = "";  // the first wait's line
  } cases[] = {
      {"404", codehost::status(404, "Not Found"), "downloading owner/name: 404 Not Found", 1},
      {"403", codehost::status(403, "Forbidden"), "downloading owner/name: 403 Forbidden", 1},
      {"500", codehost::status(500, "Internal Server Error"),
       "downloading owner/name: 500 Internal Server Error", 5,
       "The code host answered 500 Internal Server Error; trying again in 1 s (2 of 5)"},
      {"429", codehost::status(429, "Too Many Requests"),
       "downloading owner/name: 429 Too Many Requests", 5},
      {"no reason phrase", codehost::status(404, ""), "downloading owner/name: 404 Not Found", 1},
      {"not a zip", codehost::body("<html>hello</html>"), "Not a zip archive", 1},
      {"empty body", codehost::body(""), "Not a zip archive", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.route(kArchive, c.answer);
    notices.clear();
    size_t before = host.requests().size();
    auto st = fetchHere();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().msg, c.want);
    EXPECT_EQ(host.requests().size() - before, c.tries);
    ASSERT_EQ(notices.size(), c.tries - 1);
    for (size_t i = 0; i < notices.size(); ++i)
      EXPECT_TRUE(notices[i].ends_with(strf("; trying again in 1 s (%zu of 5)", i + 2)))
          << notices[i];
    if (!c.firstWait.empty()) {
      EXPECT_EQ(notices[0], c.firstWait);
    }
  }
}

TEST_F(FetchTest, TemporaryFileErrorIsPassedUnchanged) {
  host.route(kArchive, codehost::body(codehost::zipBytes({file("top/a", "a")})));
  std::string missing = (root / "no-such-folder").string();
  ScopedEnv env({{tempVar, missing}});
  auto st = fetchHere();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().msg.starts_with("open " + join({missing, "brasken-"}))) << st.error().msg;
  // The system's own words follow the name.
  EXPECT_TRUE(st.error().msg.find(".zip: ") != std::string::npos) << st.error().msg;
  if (!windows) {
    EXPECT_TRUE(st.error().msg.ends_with(".zip: No such file or directory")) << st.error().msg;
  }
}

TEST_F(FetchTest, RedirectsAreFollowedUpToTen) {
  host.route(kArchive, codehost::redirect(host.base() + "/hop/1"));
  host.route("/hop/1", codehost::redirect("/codeload/a.zip", 301, "Moved Permanently"));
  host.route("/codeload/a.zip", codehost::body(codehost::zipBytes({file("top/a", "moved")})));
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(contents(at("a")), "moved");

  host.route(kArchive, codehost::redirect("/loop"));
  host.route("/loop", codehost::redirect("/loop"));
  size_t before = host.requests().size();
  auto st = fetchHere();
  ASSERT_FALSE(st);
  // The client's own text, without the status wording of a completed answer.
  EXPECT_NE(st.error().msg.find("redirect"), std::string::npos) << st.error().msg;
  EXPECT_FALSE(st.error().msg.starts_with("downloading")) << st.error().msg;
  EXPECT_EQ(host.requests().size() - before, 11u);  // the first request and ten redirects
}

TEST_F(FetchTest, AConnectionLostFiveTimesIsADownloadError) {
  host.route(kArchive, codehost::dieMidBody(std::string(1000, 'x'), 100000));
  auto st = fetchHere();
  ASSERT_FALSE(st);
  const Error& e = st.error();
  ASSERT_TRUE(e.cause) << e.msg;
  EXPECT_EQ(e.msg, "downloading owner/name: " + e.cause->msg);
  EXPECT_FALSE(e.cause->msg.empty());
  EXPECT_EQ(host.requests().size(), 5u);
  // Without "Accept-Ranges" each try starts the archive over.
  for (const auto& r : host.received()) EXPECT_EQ(r.header("Range"), "");
  ASSERT_EQ(notices.size(), 4u);
  EXPECT_EQ(notices[0], "Connection lost at 0.0 MB; trying again in 1 s (2 of 5)");
}

TEST_F(FetchTest, RequestFailureIsTheClientsText) {
  // Straight to a closed port, and through a redirect to one (the code host sends archives on
  // from another host): both are the client's failure, tried five times.
  uint16_t port;
  {
    codehost::Server gone;
    port = gone.port();
  }
  std::string closed = "http://127.0.0.1:" + std::to_string(port);
  host.route(kArchive, codehost::redirect(closed + "/codeload/a.zip"));
  for (const std::string& base : {closed, host.base()}) {
    SCOPED_TRACE(base);
    notices.clear();
    DownloadHooks hooks;
    hooks.notice = [this](const std::string& line) { notices.push_back(line); };
    auto st = fetchFrom(base, kRepo, kRef, dest, hooks, patience);
    ASSERT_FALSE(st);
    EXPECT_FALSE(st.error().msg.starts_with("downloading")) << st.error().msg;
    EXPECT_FALSE(st.error().msg.empty());
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_TRUE(notices[3].starts_with("Could not reach the code host (")) << notices[3];
    EXPECT_TRUE(notices[3].ends_with("); trying again in 1 s (5 of 5)")) << notices[3];
  }
}

TEST_F(FetchTest, BrokenArchives) {
  std::vector<ZipEntry> entries = {file("top/first", "kept"),
                                   file("top/big", std::string(300000, 'z'))};
  std::string good = codehost::zipBytes(entries);
  struct Case {
    const char* what;
    std::string bytes;
    std::string want;  // "" for any error
  } cases[] = {
      {"bad CRC", codehost::breakCrc(good, "top/big"), "CRC error"},
      {"cut in half", good.substr(0, good.size() / 2), ""},
      {"central directory cut", good.substr(0, good.size() - 10), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.route(kArchive, codehost::body(c.bytes));
    auto st = fetchHere();
    ASSERT_FALSE(st);
    if (!c.want.empty()) {
      EXPECT_EQ(st.error().msg, c.want);
      EXPECT_EQ(contents(at("first")), "kept");
    }
  }
}

TEST_F(FetchTest, NamesOutsideTheFolderAreRefused) {
  struct Case {
    std::string name;
    bool refused;
    std::string lands;  // where an accepted entry ends up, relative to dest
  } cases[] = {
      {"top/../evil.txt", true, ""},
      {"top/sub/..", true, ""},
      {"top/a/../../../evil.txt", true, ""},
      {"top/./", true, ""},
      {"top//etc/x", false, "etc/x"},
      {"top/a/../b", false, "b"},
      {"top/.git/config", false, ".git/config"},  // only a .git folder already in dest counts
      {"top/a\\..\\..\\evil.txt", windows, "a\\..\\..\\evil.txt"},  // a separator only on Windows
      // A drive, a file's stream and a device on Windows; plain names elsewhere.
      {"top/C:/evil.txt", windows, "C:/evil.txt"},
      {"top/C:evil.txt", windows, "C:evil.txt"},
      {"top/sub/a.txt:stream", windows, "sub/a.txt:stream"},
      {"top/sub/Com1.log", windows, "sub/Com1.log"},
      {"top/NUL", windows, "NUL"},
      {"top/nul.d/x", windows, "nul.d/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dest);
    std::string err =
        unzipHere({file("top/before", "b"), file(c.name, "payload"), file("top/after", "a")});
    if (c.refused) {
      EXPECT_EQ(err, c.name + ": a path outside the folder");
      EXPECT_TRUE(fs::exists(at("before")));
      EXPECT_FALSE(fs::exists(at("after")));
      EXPECT_FALSE(fs::exists(root / "evil.txt"));
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(contents(at(c.lands)), "payload");
    }
  }
}

TEST_F(FetchTest, LinksAlreadyInTheFolderAreNeverFollowed) {
  // A setup that ran before may have linked the game's folder or a file elsewhere.
  fs::path outside = root / "outside";
  fs::create_directories(outside);
  codehost::writeBytes((outside / "victim.txt").string(), "mine");
  fs::create_directories(dest);
  std::string why = makeLink(outside.string(), (fs::path(dest) / "game").string(), true);
  if (why.empty())
    why =
        makeLink((outside / "victim.txt").string(), (fs::path(dest) / "setup.sh").string(), false);
  if (!why.empty())
    GTEST_SKIP() << "skipped: this system does not let the test make symbolic links (" << why
                 << ")";
  for (const char* name :
       {"top/game/evil.txt", "top/game/", "top/game/sub/evil.txt", "top/setup.sh"}) {
    SCOPED_TRACE(name);
    std::vector<ZipEntry> entries = {file("top/before", "b")};
    entries.push_back(std::string(name).ends_with("/") ? dir(name) : file(name, "payload", 0755));
    EXPECT_EQ(unzipHere(entries), std::string(name) + ": a path outside the folder");
  }
  EXPECT_EQ(contents((outside / "victim.txt").string()), "mine");
  EXPECT_EQ(modeOf((outside / "victim.txt").string()), modeOf(at("before")));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
  // Other entries still unpack beside the links.
  EXPECT_EQ(unzipHere({file("top/gamer/x", "x"), file("top/setup.sh.bak", "y")}), "");
  EXPECT_EQ(contents(at("gamer/x")), "x");
}

TEST_F(FetchTest, DeepNamesUnpackOrFailAtOnce) {
  auto nest = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; i++) s += "d/";
    return s;
  };
  // 150 levels: past Windows' classic 260-character limit, within every system's real one.
  std::string deep = nest(150) + "f";
  EXPECT_EQ(unzipHere({file("top/" + deep, "x")}), "");
  EXPECT_EQ(contents(at(deep)), "x");
  // 32,700 levels (a 65 KB name, which the zip format allows): the system's error, without
  // exhausting the stack or walking every level.
  removeTree(dest);
  std::string err = unzipHere({file("top/before", "b"), file("top/" + nest(32700) + "f", "x")});
  EXPECT_TRUE(err.starts_with("mkdir " + dest)) << err.substr(0, 300);
  EXPECT_EQ(contents(at("before")), "b");
}

TEST_F(FetchTest, CancelBreaksOffADownload) {
  struct Case {
    const char* what;
    codehost::Handler answer;
  } cases[] = {
      {"trickling body", codehost::trickle(std::string(4 << 20, 'x'), 16 << 10, milliseconds(20))},
      {"no answer", codehost::stall()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.route(kArchive, c.answer);
    std::atomic<bool> cancel{false};
    std::vector<uint64_t> seen;
    steady_clock::time_point setAt;
    std::thread canceller([&] {
      std::this_thread::sleep_for(milliseconds(700));
      setAt = steady_clock::now();
      cancel = true;
    });
    auto st = fetchHere(&cancel, [&](uint64_t n) { seen.push_back(n); });
    auto ended = steady_clock::now();
    canceller.join();
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().msg.find("cancelled"), std::string::npos) << st.error().msg;
    EXPECT_LT(ended - setAt, milliseconds(500));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.size(), 4u);  // a few times a second at most
  }
}

}  // namespace

TEST_F(FetchTest, ArchivesOfPinnedCommitsAreKept) {
  const std::string c1(40, 'a'), c2(40, 'b'), c3(40, 'c');
  std::string kept = (root / "cache" / "brasken-launcher" / "archives").string();
  auto archive = [](const std::string& ref) { return "/owner/name/archive/" + ref + ".zip"; };
  for (const std::string& ref : {c1, c2, c3, std::string("main")})
    host.route(archive(ref), codehost::body(codehost::zipBytes({file("top/at", ref)})));
  auto fetchRef = [&](const std::string& ref, bool* fromKept) -> Status {
    removeTree(dest);
    auto r = fetchFrom(host.base(), kRepo, ref, dest);
    if (!r) return fail(r.error());
    *fromKept = r->fromKept;
    return {};
  };
  auto asked = [&](const std::string& ref) {
    auto r = host.requests();
    return std::count(r.begin(), r.end(), archive(ref));
  };
  auto keptFiles = [&] {
    std::vector<std::string> names;
    for (const auto& e : listDir(kept)) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  };

  // A commit is asked for once; the second fetch unpacks what was kept.
  bool fromKept = true;
  ASSERT_TRUE(fetchRef(c1, &fromKept));
  EXPECT_FALSE(fromKept);
  ASSERT_TRUE(fetchRef(c1, &fromKept));
  EXPECT_TRUE(fromKept);
  EXPECT_EQ(contents(at("at")), c1);
  EXPECT_EQ(asked(c1), 1);
  EXPECT_EQ(keptFiles(), std::vector<std::string>{"owner@name@" + c1 + ".zip"});

  // A branch is asked for every time and never kept.
  ASSERT_TRUE(fetchRef("main", &fromKept));
  ASSERT_TRUE(fetchRef("main", &fromKept));
  EXPECT_FALSE(fromKept);
  EXPECT_EQ(asked("main"), 2);

  // Damaged where it is kept (an entry's CRC, then bytes that are no archive): deleted and
  // downloaded afresh in the same fetch, and kept again whole.
  std::string file1 = kept + "/owner@name@" + c1 + ".zip";
  std::string zip =
      codehost::zipBytes({file("top/at", c1), file("top/big", std::string(300000, 'z'))});
  host.route(archive(c1), codehost::body(zip));
  ASSERT_TRUE(writeFileAtomic(file1, codehost::breakCrc(zip, "top/big"), 0644));
  ASSERT_TRUE(fetchRef(c1, &fromKept));
  EXPECT_FALSE(fromKept);
  EXPECT_EQ(asked(c1), 2);
  EXPECT_EQ(contents(at("big")), std::string(300000, 'z'));
  ASSERT_TRUE(writeFileAtomic(file1, "not an archive", 0644));
  ASSERT_TRUE(fetchRef(c1, &fromKept));
  EXPECT_EQ(asked(c1), 3);
  ASSERT_TRUE(fetchRef(c1, &fromKept));
  EXPECT_TRUE(fromKept);
  EXPECT_EQ(asked(c1), 3);

  // A commit that is not there leaves nothing, whole or half.
  EXPECT_FALSE(fetchRef(std::string(40, 'd'), &fromKept));
  // Two commits per repository: the oldest goes when a third comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fetchRef(c2, &fromKept));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fetchRef(c3, &fromKept));
  EXPECT_EQ(keptFiles(),
            (std::vector<std::string>{"owner@name@" + c2 + ".zip", "owner@name@" + c3 + ".zip"}));

  // A commit unpacked again counts as new: going back to c2 keeps it when c1 comes once more.
  // A download's temporary archive left for a week by a launcher that ended goes at the same
  // time; one that changed recently may be a download under way elsewhere and stays.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fetchRef(c2, &fromKept));
  EXPECT_TRUE(fromKept);
  for (const char* name : {"brasken-left.zip", "brasken-fresh.zip"})
    ASSERT_TRUE(writeFileAtomic(kept + "/" + name, "part", 0644));
  fs::last_write_time(kept + "/brasken-left.zip",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fetchRef(c1, &fromKept));
  EXPECT_FALSE(fromKept);
  EXPECT_EQ(keptFiles(), (std::vector<std::string>{"brasken-fresh.zip", "owner@name@" + c1 + ".zip",
                                                   "owner@name@" + c2 + ".zip"}));

  // A name that is no plain owner/name never becomes a file name.
  host.route("/owner/../name/archive/" + c1 + ".zip", codehost::body(zip));
  removeTree(dest);
  (void)fetchFrom(host.base(), "owner/../name", c1, dest);
  EXPECT_EQ(keptFiles().size(), 3u);
}

namespace {

// An archive of about n bytes that does not compress, in three files, so that a part of
// another archive put in its middle fails its checks.
std::string bigArchive(size_t n, char seed) {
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

std::string mb(size_t bytes) { return strf("%.1f MB", static_cast<double>(bytes) / 1e6); }

}  // namespace

TEST_F(FetchTest, ADownloadCutShortGoesOnWhereItStopped) {
  const std::string v1 = bigArchive(3000000, 1), v2 = bigArchive(3000000, 2);
  const size_t half = v1.size() / 2;
  struct Case {
    const char* what;
    codehost::Handler answers;
    std::string wantRange;    // the second request's
    std::string wantIfRange;  // the second request's
    const std::string& wantArchive;
  } cases[] = {
      {"ranges served",
       codehost::sequence({codehost::ranged(v1, "\"v1\"", half), codehost::ranged(v1, "\"v1\"")}),
       "bytes=" + std::to_string(half) + "-", "\"v1\"", v1},
      // The archive changed in between: the server answers the whole new one.
      {"changed in between",
       codehost::sequence({codehost::ranged(v1, "\"v1\"", half), codehost::ranged(v2, "\"v2\"")}),
       "bytes=" + std::to_string(half) + "-", "\"v1\"", v2},
      // A weak tag may stay the same for other bytes: no part is asked for.
      {"weak tag",
       codehost::sequence(
           {codehost::ranged(v1, "W/\"v1\"", half), codehost::ranged(v1, "W/\"v1\"")}),
       "", "", v1},
      {"no ranges",
       codehost::sequence(
           {codehost::dieMidBody(v1.substr(0, half), v1.size()), codehost::body(v1)}),
       "", "", v1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    codehost::Server server;
    server.route(kArchive, c.answers);
    notices.clear();
    removeTree(dest);
    std::vector<uint64_t> seen;
    DownloadHooks hooks;
    hooks.progress = [&](uint64_t n) { seen.push_back(n); };
    hooks.notice = [this](const std::string& line) { notices.push_back(line); };
    auto r = fetchFrom(server.base(), kRepo, kRef, dest, hooks, patience);
    ASSERT_TRUE(r) << r.error().msg;
    auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].header("Range"), "");
    EXPECT_EQ(got[1].header("Range"), c.wantRange);
    EXPECT_EQ(got[1].header("If-Range"), c.wantIfRange);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Connection lost at " + mb(half) + "; trying again in 1 s (2 of 5)");
    // The archive unpacked whole, of one version.
    std::string want = (fs::path(dest) / "a").string();
    codehost::writeBytes((root / "want.zip").string(), c.wantArchive);
    std::string wantDir = (root / "want").string();
    ASSERT_TRUE(unzip((root / "want.zip").string(), wantDir));
    for (const char* name : {"a", "b", "c"})
      EXPECT_TRUE(contents(at(name)) == contents((fs::path(wantDir) / name).string())) << name;
    removeTree(wantDir);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.wantArchive.size());
  }
}

TEST_F(FetchTest, AStitchedArchiveThatFailsItsChecksComesWholeAgain) {
  // A server that says the bytes are the same when they are not: the archive's own checks
  // find it, and it is asked for whole.
  const std::string v1 = bigArchive(3000000, 1), v2 = bigArchive(3000000, 2);
  host.route(kArchive, codehost::sequence({codehost::ranged(v1, "\"same\"", v1.size() / 2),
                                           codehost::ranged(v2, "\"same\"")}));
  ASSERT_TRUE(fetchHere());
  auto got = host.received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_NE(got[1].header("Range"), "");
  EXPECT_EQ(got[2].header("Range"), "");
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1], "The archive failed its checks; downloading it whole again");
  std::string wantDir = (root / "want").string();
  codehost::writeBytes((root / "want.zip").string(), v2);
  ASSERT_TRUE(unzip((root / "want.zip").string(), wantDir));
  EXPECT_TRUE(contents(at("b")) == contents((fs::path(wantDir) / "b").string()));
  removeTree(wantDir);
}

TEST_F(FetchTest, AStallIsALostConnection) {
  // The limit a user has: 30 s without a byte.
  patience.stallMs = Patience{}.stallMs;
  const std::string zip = bigArchive(300000, 3);
  host.route(kArchive, codehost::sequence({codehost::ranged(zip, "\"z\"", zip.size() / 2, true),
                                           codehost::ranged(zip, "\"z\"")}));
  auto started = steady_clock::now();
  std::optional<steady_clock::time_point> waitAt;
  DownloadHooks hooks;
  hooks.notice = [&](const std::string& line) {
    waitAt = steady_clock::now();
    notices.push_back(line);
  };
  auto r = fetchFrom(host.base(), kRepo, kRef, dest, hooks, patience);
  ASSERT_TRUE(r) << r.error().msg;
  ASSERT_TRUE(waitAt);
  EXPECT_GE(*waitAt - started, std::chrono::seconds(30));
  EXPECT_LT(*waitAt - started, std::chrono::seconds(35));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "No data for 30 s at " + mb(zip.size() / 2) + "; trying again in 1 s (2 of 5)");
  EXPECT_EQ(host.received()[1].header("Range"), "bytes=" + std::to_string(zip.size() / 2) + "-");
}

TEST_F(FetchTest, WaitsFollowTheServerAndEndAtACancel) {
  // A server's own "Retry-After" is followed, up to a minute.
  const std::string zip = codehost::zipBytes({file("top/a", "a")});
  host.route(kArchive,
             codehost::sequence({[](const codehost::Request&, codehost::Conn& c) {
                                   c.send(429, "Too Many Requests", "", {{"Retry-After", "1"}});
                                 },
                                 codehost::body(zip)}));
  patience.longestWait = Patience{}.longestWait;
  auto started = steady_clock::now();
  ASSERT_TRUE(fetchHere());
  EXPECT_GE(steady_clock::now() - started, milliseconds(950));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "The code host answered 429 Too Many Requests; trying again in 1 s (2 of 5)");

  // A cancel during a wait ends it at once.
  host.route(kArchive, codehost::status(503, "Service Unavailable"));
  patience.firstWait = milliseconds(5000);
  std::atomic<bool> cancel{false};
  steady_clock::time_point setAt;
  DownloadHooks hooks;
  hooks.cancel = &cancel;
  std::thread canceller;
  hooks.notice = [&](const std::string&) {
    canceller = std::thread([&] {
      std::this_thread::sleep_for(milliseconds(300));
      setAt = steady_clock::now();
      cancel = true;
    });
  };
  auto r = fetchFrom(host.base(), kRepo, kRef, dest, hooks, patience);
  auto ended = steady_clock::now();
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg, "cancelled");
  EXPECT_LT(ended - setAt, milliseconds(500));
}

TEST(Download, RetryAfterValues) {
  using std::chrono::milliseconds;
  EXPECT_EQ(retryAfter("5"), milliseconds(5000));
  EXPECT_EQ(retryAfter("0"), milliseconds(0));
  EXPECT_EQ(retryAfter("Wed, 21 Oct 2015 07:28:00 GMT"), milliseconds(0));  // gone by
  auto ahead = retryAfter(strf("%s", "Fri, 01 Jan 2100 00:00:00 GMT"));
  ASSERT_TRUE(ahead);
  EXPECT_GT(*ahead, milliseconds(60000));
  EXPECT_EQ(retryAfter("soon"), std::nullopt);
  EXPECT_EQ(retryAfter(""), std::nullopt);
  // Each wait about twice the last, give or take a quarter.
  Patience p;
  EXPECT_EQ(backoff(p, 2, 0), milliseconds(1000));
  EXPECT_EQ(backoff(p, 5, 0), milliseconds(8000));
  EXPECT_EQ(backoff(p, 3, 0.25), milliseconds(2500));
}

TEST_F(FetchTest, TheEnvironmentsProxyIsUsedAndLoggedWithoutItsPassword) {
  host.route(kArchive, codehost::body(codehost::zipBytes({file("top/a", "via proxy")})));
  codehost::Server proxy;
  proxy.prefix("http://", codehost::forward());
  std::string config = (root / "config").string();
  std::string proxyUrl = "http://user:s3cret@127.0.0.1:" + std::to_string(proxy.port());
  {
    ScopedEnv env(
        {{"http_proxy", proxyUrl}, {"no_proxy", ""}, {"NO_PROXY", ""}, {configVar, config}});
    ASSERT_TRUE(fetchHere());
    EXPECT_EQ(contents(at("a")), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0], host.base() + kArchive);
    std::string log = contents(logPath());
    EXPECT_NE(log.find(host.base() + kArchive + " through the proxy http://user@127.0.0.1:" +
                       std::to_string(proxy.port()) + " (http_proxy)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  }
  {
    // A host that no_proxy names goes direct.
    ScopedEnv env(
        {{"http_proxy", proxyUrl}, {"no_proxy", "example.org, .0.0.1"}, {configVar, config}});
    ASSERT_TRUE(fetchHere());
    EXPECT_EQ(proxy.requests().size(), 1u);
  }
}

TEST(Proxy, WhichHostsTheNoProxyListLeavesOut) {
  struct Case {
    const char* host;
    const char* list;
    bool bypassed;
  } cases[] = {
      {"codehost.example", "", false},
      {"codehost.example", "*", true},
      {"codehost.example", "codehost.example", true},
      {"CodeHost.Example", "codehost.example", true},
      {"api.codehost.example", "codehost.example", true},
      {"api.codehost.example", ".codehost.example", true},
      {"othercodehost.example", "codehost.example", false},
      {"codehost.example", "a.example, codehost.example ,b", true},
      {"127.0.0.1", "localhost,127.0.0.1", true},
      {"[::1]", "::1", true},
      {"example", "codehost.example", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bypassedByList(c.host, c.list), c.bypassed) << c.host << " / " << c.list;
}

TEST_F(FetchTest, TheUsersOwnProxySettingIsUsed) {
  host.route(kArchive, codehost::body(codehost::zipBytes({file("top/a", "via proxy")})));
  codehost::Server proxy;
  proxy.prefix("http://", codehost::forward());
  ScopedUserProxy setting;
  std::string port = std::to_string(proxy.port());
  if (std::string why = setting.set("http=127.0.0.1:" + port + ";https=127.0.0.1:" + port, "");
      !why.empty())
    GTEST_SKIP() << why;
  ScopedEnv env({{"http_proxy", ""}, {"https_proxy", ""}, {"all_proxy", ""}, {"no_proxy", ""}});
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(contents(at("a")), "via proxy");
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{host.base() + kArchive});

  // The bypass list of the same setting sends the host direct.
  ASSERT_EQ(setting.set("127.0.0.1:" + port, "localhost;127.0.0.*"), "");
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(proxy.requests().size(), 1u);
}
