// The archives of pinned commits, kept between builds: kept, used again, pruned, and a damaged
// one downloaded afresh.
#include "sources/archive_cache.h"

#include "source_fixture.h"

namespace brasken {

TEST_F(FetchTest, ArchivesOfPinnedCommitsAreKept) {
  const std::string c1(40, 'a'), c2(40, 'b'), c3(40, 'c');
  std::string kept = (root / "cache" / "brasken-launcher" / "archives").string();
  auto archive = [](const std::string& ref) { return "/owner/name/archive/" + ref + ".zip"; };
  for (const std::string& ref : {c1, c2, c3, std::string("main")})
    host.route(archive(ref), codehost::body(codehost::zipBytes({file("top/at", ref)})));
  auto fetchRef = [&](const std::string& ref, bool* fromKept) -> Status {
    removeTree(dest);
    auto r = sources::fetchFrom(host.base(), kRepo, ref, dest);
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
    for (const auto& e : os::listDir(kept)) names.push_back(e.name);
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
  ASSERT_TRUE(os::writeFileAtomic(file1, codehost::breakCrc(zip, "top/big"), 0644));
  ASSERT_TRUE(fetchRef(c1, &fromKept));
  EXPECT_FALSE(fromKept);
  EXPECT_EQ(asked(c1), 2);
  EXPECT_EQ(contents(at("big")), std::string(300000, 'z'));
  ASSERT_TRUE(os::writeFileAtomic(file1, "not an archive", 0644));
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
    ASSERT_TRUE(os::writeFileAtomic(kept + "/" + name, "part", 0644));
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
  (void)sources::fetchFrom(host.base(), "owner/../name", c1, dest);
  EXPECT_EQ(keptFiles().size(), 3u);
}

TEST_F(FetchTest, WithoutACacheFolderArchivesAreOnlyDownloaded) {
  if (windows) GTEST_SKIP() << "Windows names the cache folder itself when LOCALAPPDATA is unset";
  const std::string c1(40, 'a');
  host.route("/owner/name/archive/" + c1 + ".zip",
             codehost::body(codehost::zipBytes({file("top/at", c1)})));
  ScopedEnv none{{"XDG_CACHE_HOME", ""}, {"HOME", ""}};
  auto dir = sources::archivesDir();
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().msg, "neither XDG_CACHE_HOME nor HOME names a folder");
  for (int i = 0; i < 2; i++) {
    removeTree(dest);
    auto r = sources::fetchFrom(host.base(), kRepo, c1, dest);
    ASSERT_TRUE(r) << r.error().msg;
    EXPECT_FALSE(r->fromKept);
    EXPECT_EQ(contents(at("at")), c1);
  }
  // Without a settings folder either, the diagnostics log is in the temporary folder.
  std::string log = (root / "tmp" / "brasken-launcher").string();
  EXPECT_NE(contents(log + "/launcher.log")
                .find("keeping no source archive: neither XDG_CACHE_HOME nor HOME names a folder"),
            std::string::npos);
  removeTree(log);
}

}  // namespace brasken
