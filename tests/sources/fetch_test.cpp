// Fetching a repository into the build folder: the fixture's archive without its top folder, a
// checkout left alone, a temporary file that cannot be made, and an archive put together from
// two answers that fails its checks.
#include "source_fixture.h"

namespace brasken {

TEST_F(FetchTest, UnpacksFixtureWithoutTopFolder) {
  host.prefix("/", codehost::tree(kHostFixture));
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(contents(at("src/main.c")), "int main(void) { return 0; }\n");
  EXPECT_EQ(modeOf(at("README.md")), mode(0644));
  EXPECT_EQ(modeOf(at("setup.sh")), mode(0755));
  EXPECT_FALSE(fs::exists(at("name-0123abcd")));
  EXPECT_EQ(host.requests(), std::vector<std::string>{kArchive});

  auto st = sources::fetchFrom(host.base(), kRepo, "nosuchref", (root / "other").string());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().msg, "downloading owner/name: 404 Not Found");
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

TEST_F(FetchTest, TemporaryFileErrorIsPassedUnchanged) {
  host.route(kArchive, codehost::body(codehost::zipBytes({file("top/a", "a")})));
  std::string missing = (root / "no-such-folder").string();
  // A cache folder that cannot be made keeps no partial archive: the download goes to a
  // temporary file, whose error comes as it is.
  codehost::writeBytes((root / "a file").string(), "");
  ScopedEnv env({{tempVar, missing}, {cacheVar, (root / "a file" / "cache").string()}});
  auto st = fetchHere();
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().msg.starts_with("open " + os::join({missing, "brasken-"})))
      << st.error().msg;
  // The system's own words follow the name.
  EXPECT_TRUE(st.error().msg.find(".zip: ") != std::string::npos) << st.error().msg;
  if (!windows) {
    EXPECT_TRUE(st.error().msg.ends_with(".zip: No such file or directory")) << st.error().msg;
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
  ASSERT_TRUE(sources::unzip((root / "want.zip").string(), wantDir));
  EXPECT_TRUE(contents(at("b")) == contents((fs::path(wantDir) / "b").string()));
  removeTree(wantDir);
}

}  // namespace brasken
