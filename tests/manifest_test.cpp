/*
 * Tests how manifest and catalogue JSON is read, and the small lookups made on the result.
 * decodeManifest returns a manifest together with an optional error, so a partly filled manifest
 * can be examined even after a failure. loadManifest and decodeCatalog return either a value or an
 * error. Their results are therefore true on success, whereas the error from decodeManifest is
 * true on failure.
 */
#include "game/manifest.h"

#include <gtest/gtest.h>

#include "platform/os.h"

TEST(Manifest, ReadingRules) {
  // Keys match exactly or in any case, the last duplicate wins, unknown keys are ignored,
  // null leaves a text as it was and empties a list or map.
  auto [m, err] = decodeManifest(R"({
    "TITLE": "First", "title": "Second", "Title": "Third",
    "repo": "owner/name", "unknown": {"deep": [1, 2]},
    "note": {"Windows": "capital", "default": "d", "default": "last"},
    "play": null,
    "game": {"Files": ["a", "b"], "files": null, "steam": "S"},
    "choices": [{"id": "x", "LABEL": "X"}]
  })");
  ASSERT_FALSE(err) << err->msg;
  EXPECT_EQ(m.Title, "Third");
  EXPECT_EQ(m.Repo, "owner/name");
  EXPECT_EQ(m.Play, "");
  // "Files" first fills the list with two entries, then the later "files": null empties it again.
  EXPECT_TRUE(m.Game.Files.empty());
  EXPECT_EQ(m.Game.Steam, "S");
  ASSERT_EQ(m.Note.size(), 2u);  // map keys are taken exactly as written
  EXPECT_EQ(m.Note.at("Windows"), "capital");
  EXPECT_EQ(m.Note.at("default"), "last");
  ASSERT_EQ(m.Choices.size(), 1u);
  EXPECT_EQ(m.Choices[0].Label, "X");
}

// Numbers too large or too small for a double pass under an unknown key, as they are still valid
// JSON.
TEST(Manifest, DuplicateObjectsAreNotMergedAndValidJSONReads) {
  // The last "game" counts whole: its absent "steam" does not come from the first.
  auto [m, err] = decodeManifest(R"({
    "game": {"name": "First", "steam": "S", "files": ["a"]},
    "Game": {"name": "Second", "files": ["b"]},
    "unknown": [1e400, -1E-400, 123456789012345678901234567890, 0.5],
    "title": "\ud800 and \udc00 alone, \ud83d\ude00 paired",
    "repo": "a/b\u00e9"
  })");
  ASSERT_FALSE(err) << err->msg;
  EXPECT_EQ(m.Game.Name, "Second");
  EXPECT_EQ(m.Game.Steam, "");
  EXPECT_EQ(m.Game.Files, std::vector<std::string>{"b"});
  // Each lone surrogate turns into U+FFFD, the bytes EF BF BD. The pair d83d de00 joins into
  // U+1F600, the bytes F0 9F 98 80.
  EXPECT_EQ(m.Title, "\xef\xbf\xbd and \xef\xbf\xbd alone, \xf0\x9f\x98\x80 paired");
  EXPECT_EQ(m.Repo, "a/b\xc3\xa9");
  // Malformed numbers and escapes stay errors, at their own place.
  for (const char* bad :
       {R"({"x": 01})", R"({"x": 1.})", R"({"x": -})", R"({"x": 1e})", R"({"x": "\uZZZZ"})"}) {
    auto [m2, e2] = decodeManifest(bad);
    EXPECT_TRUE(e2) << bad;
  }
}

// A wrong type does not stop the reading: the error names "title", yet the fields after it are
// filled, even the name that follows a bad list entry.
TEST(Manifest, WrongTypeIsAnErrorButOtherFieldsFill) {
  auto [m, err] =
      decodeManifest(R"({"title": 5, "repo": "a/b", "game": {"files": ["x", 3], "name": "N"}})");
  ASSERT_TRUE(err);
  EXPECT_NE(err->msg.find("title"), std::string::npos) << err->msg;
  EXPECT_EQ(m.Repo, "a/b");
  EXPECT_EQ(m.Game.Name, "N");
  // loadManifest is stricter with the same kind of mistake and hands out no manifest at all.
  EXPECT_FALSE(loadManifest(R"({"title": 5})"));
  // The commands for a system must be a list, so a plain text is a wrong type.
  EXPECT_FALSE(loadManifest(R"({"setup": {"windows": "cmd"}})"));
}

TEST(Manifest, InvalidTextFillsNothing) {
  // In the fourth text a complete object comes before the stray one, and its title must still not
  // arrive. The whole text has to be valid before a field is filled.
  for (const char* text : {"", "{", "{} x", "{\"title\": \"a\"} {}", "[1,]", "nul"}) {
    auto [m, err] = decodeManifest(text);
    EXPECT_TRUE(err) << text;
    EXPECT_EQ(m.Title, "") << text;
  }
  EXPECT_TRUE(loadManifest("{}"));
  EXPECT_TRUE(loadManifest(" {} \n"));
  // A byte order mark before the object is refused, though plain white space around it is fine.
  EXPECT_FALSE(loadManifest("\xEF\xBB\xBF{}"));
  // Nesting that would exhaust the stack is an error, not a crash.
  EXPECT_FALSE(loadManifest(std::string(1000000, '[')));
  // This text is balanced and valid, so it is the depth alone that is refused. 100 levels pass and
  // 600 do not.
  EXPECT_FALSE(loadManifest("{\"x\": " + std::string(600, '[') + std::string(600, ']') + "}"));
  EXPECT_TRUE(loadManifest("{\"x\": " + std::string(100, '[') + std::string(100, ']') + "}"));
  // A byte that is not UTF-8 inside a text reads as U+FFFD.
  auto m = loadManifest("{\"title\": \"Caf\xe9\"}");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Title, "Caf\xef\xbf\xbd");
}

TEST(Manifest, Name) {
  // The name is the last part of the repo once trailing slashes are gone: "owner/game//" becomes
  // "owner/game" and then "game". Slashes alone leave a single slash.
  const std::pair<const char*, const char*> cases[] = {
      {"owner/game", "game"},
      {"owner/game/", "game"},
      {"owner/game//", "game"},
      {"game", "game"},
      {"", "."},
      {"///", "/"},
      {"a/b/c", "c"},
  };
  for (auto [repo, name] : cases) {
    manifest m;
    m.Repo = repo;
    EXPECT_EQ(m.name(), name) << repo;
  }
}

TEST(Manifest, PickedKeepsManifestOrderOnce) {
  manifest m;
  m.Choices = {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}};
  // The result follows the manifest's order, a before b, whatever order was asked for. The unknown
  // x is dropped, and in the next line a repeated c counts once.
  EXPECT_EQ(m.picked({"b", "x", "a"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.picked({"c", "c"}), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(m.picked({}).empty());
}

TEST(Manifest, PerOSPresentKeyWinsEvenEmpty) {
  // The windows key is present with an empty list, and that wins over the default. Only a system
  // without its own key, such as linux here, falls back.
  std::map<std::string, std::vector<std::string>> setup{{"windows", {}}, {"default", {"bash"}}};
  EXPECT_TRUE(perOS(setup, "windows").empty());
  EXPECT_EQ(perOS(setup, "linux"), std::vector<std::string>{"bash"});
  std::map<std::string, std::string> note{{"darwin", "mac"}};
  EXPECT_EQ(perOS(note, "linux"), "");
  EXPECT_EQ(perOS(note, "darwin"), "mac");
}

// An accent is an optional single # and hexadecimal digits, read as one number whose low three
// bytes are red, green and blue. So "#fff" is 0x000fff, giving 0, 0x0f, 0xff, and is not widened
// to white. In "#ff112233" the top byte is dropped and alpha stays 255. Nine digits as in
// "#1ff112233" no longer fit 32 bits and are refused, as are signs, a 0x prefix and a second #.
TEST(Manifest, Accent) {
  struct Case {
    const char* text;
    bool ok;
    Colour c;
  };
  const Case cases[] = {
      {"#3c9a2e", true, {0x3c, 0x9a, 0x2e, 255}},
      {"3c9a2e", true, {0x3c, 0x9a, 0x2e, 255}},
      {"#fff", true, {0, 0x0f, 0xff, 255}},
      {"#ff112233", true, {0x11, 0x22, 0x33, 255}},
      {"#FFaa00", true, {0xff, 0xaa, 0, 255}},
      {"", false, {}},
      {"#", false, {}},
      {"#12345g", false, {}},
      {"0x123456", false, {}},
      {"#1ff112233", false, {}},
      {"-123", false, {}},
      {"##123456", false, {}},
  };
  for (const auto& c : cases) {
    // The output starts with a known colour because a refused text must leave it untouched.
    Colour out = rgb(0xd0342c);
    EXPECT_EQ(parseAccent(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.c : rgb(0xd0342c)) << c.text;
  }
  EXPECT_EQ(rgb(0xff123456), (Colour{0x12, 0x34, 0x56, 255}));
}

TEST(Manifest, Catalog) {
  auto empty = decodeCatalog("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto games =
      decodeCatalog(R"([{"repo": "a/b", "Title": "B", "platform": "PC"}, {"repo": "c/d"}])");
  ASSERT_TRUE(games);
  ASSERT_EQ(games->size(), 2u);
  EXPECT_EQ((*games)[0].Title, "B");
  EXPECT_EQ((*games)[1].Platform, "");
  // The top level has to be an array, and in the next line one entry with a wrong type fails the
  // whole catalogue.
  EXPECT_FALSE(decodeCatalog("{}"));
  EXPECT_FALSE(decodeCatalog(R"([{"repo": 1}])"));
}

// Reads the data built into the program. Only successful decoding and non-empty content are
// required, so the data can change without touching this test.
TEST(Manifest, EmbeddedDataDecodes) {
  auto m = loadManifest(embeddedManifest);
  ASSERT_TRUE(m) << m.error().msg;
  EXPECT_FALSE(m->Title.empty());
  EXPECT_FALSE(m->Choices.empty());
  auto games = loadCatalog();
  ASSERT_TRUE(games) << games.error().msg;
  EXPECT_FALSE(games->empty());
}
