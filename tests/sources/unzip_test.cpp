// Unpacking an archive: modes, links and top-level names, unpacking again, broken archives,
// names outside the folder, links already in it, and deep names, from a file and as it
// arrives; archives with their sizes after the data, and archives cut off or not themselves.
#include <map>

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

TEST_P(Unpacking, UnpackingAgainOverwritesAndKeepsOldFiles) {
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

TEST_P(Unpacking, NamesOutsideTheFolderAreRefused) {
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

TEST_P(Unpacking, LinksAlreadyInTheFolderAreNeverFollowed) {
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

TEST_P(Unpacking, DeepNamesUnpackOrFailAtOnce) {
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

INSTANTIATE_TEST_SUITE_P(Readers, Unpacking, testing::Values(false, true), [](const auto& reader) {
  return reader.param ? "AsItArrives" : "FromTheFile";
});

// What every writer makes unpacks alike however the bytes arrive: sizes in the headers or after
// the data, with or without the descriptor's signature, 8-byte sizes, and stored entries whose
// end only the directory tells (read from the file once the archive is whole).
TEST_F(FetchTest, ArchivesUnpackAlikeAsTheyArrive) {
  std::string big(200000, '\0');
  uint32_t x = 7;
  for (char& c : big) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  std::vector<ZipEntry> entries = {
      dir("top/"),
      file("top/run.sh", "#!/bin/sh\n", 0755),
      file("top/sub/big.bin", big),
      {.name = "top/link", .data = "run.sh", .kind = ZipEntry::Link, .perm = 0777},
      file("top/sub/empty", ""),
      dir("top/data/"),
      file("top/text.txt", std::string(50000, 'a')),
  };
  std::vector<ZipEntry> stored = entries;
  for (auto& e : stored) e.store = true;
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"sizes in the headers", codehost::zipBytes(entries)},
      {"sizes after the data", codehost::streamedZipBytes(entries)},
      {"without the descriptor's signature",
       codehost::streamedZipBytes(entries, {.signature = false})},
      {"8-byte sizes", codehost::streamedZipBytes(entries, {.zip64 = true})},
      {"stored, sizes after the data", codehost::streamedZipBytes(stored)},
  };
  for (const auto& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{4093}, c.bytes.size()}) {
      if (chunk == 1 && c.bytes.size() > 100000 && &c != &cases[1]) continue;  // once is enough
      SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(chunk) + " bytes at a time");
      removeTree(dest);
      ASSERT_EQ(streamHere(c.bytes, chunk), "");
      EXPECT_EQ(contents(at("run.sh")), "#!/bin/sh\n");
      EXPECT_EQ(modeOf(at("run.sh")), mode(0755));
      EXPECT_TRUE(contents(at("sub/big.bin")) == big);
      EXPECT_EQ(modeOf(at("sub/big.bin")), mode(0644));
      EXPECT_EQ(contents(at("sub/empty")), "");
      EXPECT_EQ(contents(at("text.txt")), std::string(50000, 'a'));
      EXPECT_TRUE(fs::is_directory(at("data")));
      EXPECT_FALSE(fs::exists(fs::symlink_status(at("link"))));
      // Nothing is left where the entries waited.
      EXPECT_FALSE(fs::exists(root / ".out.unpacking"));
    }
  }
}

// Where only the whole archive tells what its entries are (a name twice, a folder known by its
// attributes after what it holds, a file and a link of one name), unpacking as it arrives gives
// what the file's reader gives, into a new folder and over an old one.
TEST_F(FetchTest, WhatOnlyTheWholeArchiveTellsComesOutAsFromTheFile) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  } cases[] = {
      {"a name twice", {file("top/a", "one"), file("top/b", "b"), file("top/a", "two")}},
      {"a folder by its attributes after its file",
       {file("top/d/f", "x"), {.name = "top/d", .kind = ZipEntry::Dir, .unixAttrs = false}}},
      {"a file and a link of one name",
       {file("top/x", "data"),
        {.name = "top/x", .data = "t", .kind = ZipEntry::Link, .perm = 0777}}},
  };
  auto tree = [](const std::string& dir) {
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      t[fs::relative(e.path(), dir).generic_string()] =
          e.is_directory() ? "/" : contents(e.path().string());
    return t;
  };
  std::string want = (root / "want").string(), zip = (root / "want.zip").string();
  for (const auto& c : cases) {
    for (bool over : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (over ? ", over an old folder" : ", into a new one"));
      removeTree(dest);
      removeTree(want);
      if (over) {
        fs::create_directories(dest);
        codehost::writeBytes(at("old"), "old");
        fs::create_directories(want);
        codehost::writeBytes(want + "/old", "old");
      }
      std::string bytes = codehost::streamedZipBytes(c.entries);
      codehost::writeBytes(zip, bytes);
      auto fromFile = sources::unzip(zip, want);
      std::string err = streamHere(bytes, 3);
      EXPECT_EQ(err, fromFile ? "" : fromFile.error().msg);
      EXPECT_EQ(tree(dest), tree(want));
      EXPECT_FALSE(fs::exists(root / ".out.unpacking"));
    }
  }
  fs::remove(zip);
}

// An archive cut off anywhere, or whose directory does not match its entries, leaves the build
// folder as it was; the folder where its entries waited goes.
TEST_F(FetchTest, AnArchiveCutOffOrNotItselfLeavesTheFolderAsItWas) {
  std::vector<ZipEntry> entries = {
      file("top/first", "new"), file("top/second", std::string(3000, 'b')), file("top/third", "c")};
  const std::string good = codehost::streamedZipBytes(entries);
  size_t dirAt = good.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(dirAt, std::string::npos);
  auto changed = [&](size_t at, char by) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ by);
    return s;
  };
  struct Case {
    std::string what, bytes;
  };
  std::vector<Case> cases = {
      {"a name that differs in the directory", changed(dirAt + 46 + 4, 0x20)},
      {"a CRC that differs in the directory", changed(dirAt + 16, 0x01)},
      {"a size that differs in the directory", changed(dirAt + 24, 0x01)},
      {"an entry the directory leaves out",
       changed(good.rfind(std::string("PK\x05\x06", 4)) + 10, 0x03)},
      {"a stray entry's offset", changed(dirAt + 42, 0x04)},
  };
  for (size_t cut = 1; cut < good.size(); cut += 97)
    cases.push_back({"cut after " + std::to_string(cut) + " bytes", good.substr(0, cut)});
  cases.push_back({"cut before the end record's last byte", good.substr(0, good.size() - 1)});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    removeTree(dest);
    fs::create_directories(dest);
    codehost::writeBytes(at("first"), "old");
    std::string err = streamHere(c.bytes, 5);
    EXPECT_NE(err, "");
    EXPECT_EQ(contents(at("first")), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(root / ".out.unpacking"));
  }
}

}  // namespace brasken
