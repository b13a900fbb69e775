// Unpacking an archive: modes, links and top-level names, unpacking again, broken archives,
// names outside the folder, links already in it, and deep names.
#include "source_fixture.h"

namespace brasken {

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

}  // namespace brasken
