#include "game/manifest.h"

#include <gtest/gtest.h>

#include "base/i18n.h"
#include "platform/os.h"

namespace brasken {

TEST(Manifest, ReadingRules) {
  // Keys match exactly or in any case, the last duplicate wins, unknown keys are ignored,
  // null leaves a text as it was and empties a list or map.
  manifest m;
  auto err = game::decodeManifest(R"({
    "TITLE": "First", "title": "Second", "Title": "Third",
    "repo": "owner/name", "unknown": {"deep": [1, 2]},
    "note": {"Windows": "capital", "default": "d", "default": "last"},
    "play": null,
    "game": {"Files": ["a", "b"], "files": null, "steam": "S"},
    "choices": [{"id": "x", "LABEL": "X"}]
  })",
                                  m);
  ASSERT_TRUE(err) << err.error().msg;
  EXPECT_EQ(m.Title, "Third");
  EXPECT_EQ(m.Repo, "owner/name");
  EXPECT_EQ(m.Play, "");
  EXPECT_TRUE(m.Game.Files.empty());
  EXPECT_EQ(m.Game.Steam, "S");
  ASSERT_EQ(m.Note.size(), 2u);  // map keys are taken exactly as written
  EXPECT_EQ(m.Note.at("Windows"), "capital");
  EXPECT_EQ(m.Note.at("default"), "last");
  ASSERT_EQ(m.Choices.size(), 1u);
  EXPECT_EQ(m.Choices[0].Label, "X");
}

TEST(Manifest, DuplicateObjectsAreNotMergedAndValidJSONReads) {
  // The last "game" counts whole: its absent "steam" does not come from the first.
  manifest m;
  auto err = game::decodeManifest(R"({
    "game": {"name": "First", "steam": "S", "files": ["a"]},
    "Game": {"name": "Second", "files": ["b"]},
    "unknown": [1e400, -1E-400, 123456789012345678901234567890, 0.5],
    "title": "\ud800 and \udc00 alone, \ud83d\ude00 paired",
    "repo": "a/b\u00e9"
  })",
                                  m);
  ASSERT_TRUE(err) << err.error().msg;
  EXPECT_EQ(m.Game.Name, "Second");
  EXPECT_EQ(m.Game.Steam, "");
  EXPECT_EQ(m.Game.Files, std::vector<std::string>{"b"});
  EXPECT_EQ(m.Title, "\xef\xbf\xbd and \xef\xbf\xbd alone, \xf0\x9f\x98\x80 paired");
  EXPECT_EQ(m.Repo, "a/b\xc3\xa9");
  // Malformed numbers and escapes stay errors, at their own place.
  for (const char* bad :
       {R"({"x": 01})", R"({"x": 1.})", R"({"x": -})", R"({"x": 1e})", R"({"x": "\uZZZZ"})"}) {
    manifest m2;
    auto e2 = game::decodeManifest(bad, m2);
    EXPECT_FALSE(e2) << bad;
  }
}

TEST(Manifest, WrongTypeIsAnErrorButOtherFieldsFill) {
  manifest m;
  auto err = game::decodeManifest(
      R"({"title": 5, "repo": "a/b", "game": {"files": ["x", 3], "name": "N"}})", m);
  ASSERT_FALSE(err);
  EXPECT_NE(err.error().msg.find("title"), std::string::npos) << err.error().msg;
  EXPECT_EQ(m.Repo, "a/b");
  EXPECT_EQ(m.Game.Name, "N");
  EXPECT_FALSE(game::loadManifest(R"({"title": 5})"));
  EXPECT_FALSE(game::loadManifest(R"({"setup": {"windows": "cmd"}})"));
}

TEST(Manifest, InvalidTextFillsNothing) {
  for (const char* text : {"", "{", "{} x", "{\"title\": \"a\"} {}", "[1,]", "nul"}) {
    manifest m;
    auto err = game::decodeManifest(text, m);
    EXPECT_FALSE(err) << text;
    EXPECT_EQ(m.Title, "") << text;
  }
  EXPECT_TRUE(game::loadManifest("{}"));
  EXPECT_TRUE(game::loadManifest(" {} \n"));
  EXPECT_FALSE(game::loadManifest("\xEF\xBB\xBF{}"));
  // Nesting that would exhaust the stack is an error, not a crash.
  EXPECT_FALSE(game::loadManifest(std::string(1000000, '[')));
  EXPECT_FALSE(
      game::loadManifest("{\"x\": " + std::string(600, '[') + std::string(600, ']') + "}"));
  EXPECT_TRUE(game::loadManifest("{\"x\": " + std::string(100, '[') + std::string(100, ']') + "}"));
  // A byte that is not UTF-8 inside a text reads as U+FFFD.
  auto m = game::loadManifest("{\"title\": \"Caf\xe9\"}");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Title, "Caf\xef\xbf\xbd");
}

// Texts for people may come by language tag, alone or inside the map by system, and are read
// in the language the launcher speaks, with gettext's fallbacks; a plain text keeps working.
TEST(Manifest, TextsByLanguage) {
  const std::string json = R"({
    "title": {"en": "Marrow Vale", "de": "Marrow-Tal", "pt": "Vale do Tutano", "ja": "マロウ谷"},
    "note": {"windows": {"en": "Windows only", "de": "Nur Windows"}, "default": "Everywhere"},
    "choices": [{"id": "web", "label": {"en": "For the browser", "pt-BR": "Para o navegador"},
                 "note": "Needs Docker"}]
  })";
  struct {
    const char* language;
    const char *title, *windowsNote, *label;
  } cases[] = {
      {"en", "Marrow Vale", "Windows only", "For the browser"},
      {"de", "Marrow-Tal", "Nur Windows", "For the browser"},
      {"pt_BR", "Vale do Tutano", "Windows only", "Para o navegador"},  // pt_BR, then pt
      {"ar", "Marrow Vale", "Windows only", "For the browser"},         // English after
  };
  for (const auto& c : cases) {
    const i18n::Embedded one[] = {{c.language, i18n::builtIn()[0].mo}};
    ASSERT_TRUE(i18n::use(c.language, one)) << c.language;
    auto m = game::loadManifest(json);
    ASSERT_TRUE(m) << m.error().msg;
    EXPECT_EQ(m->Title, c.title) << c.language;
    EXPECT_EQ(game::perOS(m->Note, "windows"), c.windowsNote) << c.language;
    EXPECT_EQ(game::perOS(m->Note, "linux"), "Everywhere") << c.language;
    EXPECT_EQ(m->Choices.at(0).Label, c.label) << c.language;
    EXPECT_EQ(m->Choices.at(0).Note, "Needs Docker");
  }
  ASSERT_TRUE(i18n::use("en", {}));
  // A plain note, or one by language alone, is every system's.
  auto plain = game::loadManifest(R"({"note": "All", "title": {"fr": "Seul"}})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(game::perOS(plain->Note, "linux"), "All");
  EXPECT_EQ(plain->Title, "Seul");  // no English: the first there is
  auto byLanguage = game::loadManifest(R"({"note": {"en": "Hi", "de": "Hallo"}})");
  ASSERT_TRUE(byLanguage);
  EXPECT_EQ(game::perOS(byLanguage->Note, "windows"), "Hi");
  // A title cannot be by system: only a note is.
  auto bad = game::loadManifest(R"({"title": {"windows": "W"}})");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().msg.find("by language tag"), std::string::npos) << bad.error().msg;
  auto catalog = game::decodeCatalog(R"([{"repo": "a/b", "title": {"en": "B", "de": "Be"}}])");
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->at(0).Title, "B");
}

TEST(Manifest, NamesThatWouldLeaveTheBuildFolderAreRefused) {
  // A released manifest names the build folder and the sources' folders: anything that reaches
  // outside the build root is refused when the manifest is read, naming the field, on every
  // system alike.
  struct Case {
    std::string json, field;  // field: "" when the manifest reads
  } cases[] = {
      {R"({"repo": "owner/name"})", ""},
      {R"({"repo": "owner/name/"})", ""},
      {R"({"repo": "name"})", ""},
      {R"({"repo": ""})", ""},
      {R"({"sources": [{"repo": "a/b", "ref": "main", "dir": "tools/b"}]})", ""},
      {R"({"sources": [{"repo": "a/b", "ref": "main", "dir": ""}]})", ""},
      {R"({"repo": "owner/.."})", "repo"},
      {R"({"repo": "../name"})", "repo"},
      {R"({"repo": "/etc"})", "repo"},
      {R"({"repo": "owner\\..\\..\\x"})", "repo"},
      {R"({"repo": "owner/C:"})", "repo"},
      {R"({"repo": "owner/nul.txt"})", "repo"},
      {R"({"sources": [{"repo": "a/b", "dir": "../escape"}]})", "sources[0].dir"},
      {R"({"sources": [{"repo": "a/b", "dir": "ok"}, {"repo": "a/c", "dir": "/abs"}]})",
       "sources[1].dir"},
      {R"({"sources": [{"repo": "a/b", "dir": "tools/../../x"}]})", "sources[0].dir"},
      {R"({"sources": [{"repo": "a/b", "dir": "C:\\Windows"}]})", "sources[0].dir"},
      {R"({"sources": [{"repo": "a/b", "dir": "file.txt:stream"}]})", "sources[0].dir"},
      {R"({"sources": [{"repo": "a/b", "dir": "COM1"}]})", "sources[0].dir"},
      {R"({"sources": [{"repo": "a/b", "dir": "x//y"}]})", "sources[0].dir"},
      {R"({"sources": [{"repo": "../../b", "dir": "b"}]})", "sources[0].repo"},
  };
  for (const auto& c : cases) {
    manifest m;
    auto st = game::decodeManifest(c.json, m);
    EXPECT_EQ(st.has_value(), c.field.empty()) << c.json;
    if (!st) {
      EXPECT_TRUE(st.error().msg.starts_with(c.field + " \"")) << st.error().msg;
    }
    EXPECT_EQ(game::loadManifest(c.json).has_value(), c.field.empty()) << c.json;
  }
}

TEST(Manifest, Name) {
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
  EXPECT_EQ(m.picked({"b", "x", "a"}), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(m.picked({"c", "c"}), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(m.picked({}).empty());
}

TEST(Manifest, PerOSPresentKeyWinsEvenEmpty) {
  std::map<std::string, std::vector<std::string>> setup{{"windows", {}}, {"default", {"bash"}}};
  EXPECT_TRUE(game::perOS(setup, "windows").empty());
  EXPECT_EQ(game::perOS(setup, "linux"), std::vector<std::string>{"bash"});
  std::map<std::string, std::string> note{{"darwin", "mac"}};
  EXPECT_EQ(game::perOS(note, "linux"), "");
  EXPECT_EQ(game::perOS(note, "darwin"), "mac");
}

TEST(Manifest, Catalog) {
  auto empty = game::decodeCatalog("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto games =
      game::decodeCatalog(R"([{"repo": "a/b", "Title": "B", "platform": "PC"}, {"repo": "c/d"}])");
  ASSERT_TRUE(games);
  ASSERT_EQ(games->size(), 2u);
  EXPECT_EQ((*games)[0].Title, "B");
  EXPECT_EQ((*games)[1].Platform, "");
  EXPECT_FALSE(game::decodeCatalog("{}"));
  EXPECT_FALSE(game::decodeCatalog(R"([{"repo": 1}])"));
}

TEST(Manifest, EmbeddedDataDecodes) {
  auto m = game::loadManifest(embeddedManifest);
  ASSERT_TRUE(m) << m.error().msg;
  EXPECT_FALSE(m->Title.empty());
  EXPECT_FALSE(m->Choices.empty());
  auto games = game::loadCatalog();
  ASSERT_TRUE(games) << games.error().msg;
  EXPECT_FALSE(games->empty());
}

}  // namespace brasken
