#include "base/i18n.h"

#include <gtest/gtest.h>

namespace brasken {
extern const std::string_view i18nFixture;
}

using namespace brasken;

namespace {

// The fixture catalog in use for one test; English again after it.
struct Polish : ::testing::Test {
  const i18n::Embedded catalogs[1] = {{"pl", i18nFixture}};
  void SetUp() override { ASSERT_TRUE(i18n::use("pl", catalogs)); }
  void TearDown() override { ASSERT_TRUE(i18n::use("en", {})); }
};

TEST_F(Polish, MessagesContextsPlaceholdersAndPluralForms) {
  EXPECT_EQ(i18n::language(), "pl");
  EXPECT_EQ(i18n::tr("Back"), "Wstecz");
  EXPECT_EQ(i18n::trc("heading", "Back"), "Powrót");
  EXPECT_EQ(i18n::trc("verb", "Back"), "Back");
  EXPECT_EQ(i18n::tr("{game} was not found yet", {{"game", "Quenby"}}),
            "Nie znaleziono jeszcze gry Quenby");
  // An empty translation and a message the catalog lacks stay English.
  EXPECT_EQ(i18n::tr("Not translated"), "Not translated");
  EXPECT_EQ(i18n::tr("Unknown {x}", {{"x", "1"}}), "Unknown 1");
  struct {
    int64_t n;
    const char* want;
  } counts[] = {{1, "1 plik"},       {2, "2 pliki"},    {4, "4 pliki"},    {5, "5 plików"},
                {12, "12 plików"},   {22, "22 pliki"},  {25, "25 plików"}, {0, "0 plików"},
                {112, "112 plików"}, {104, "104 pliki"}};
  for (const auto& c : counts) EXPECT_EQ(i18n::trn("{n} file", "{n} files", c.n), c.want) << c.n;
  EXPECT_FALSE(i18n::rightToLeft());
}

TEST(Translation, EnglishWithoutACatalog) {
  ASSERT_TRUE(i18n::use("", {}));
  EXPECT_EQ(i18n::language(), "en");
  EXPECT_EQ(i18n::trn("{n} file", "{n} files", 1), "1 file");
  EXPECT_EQ(i18n::trn("{n} file", "{n} files", 0), "0 files");
  // A placeholder without a value stays, a brace alone is text.
  EXPECT_EQ(i18n::fill("{a} and {b} {", {{"a", "x"}}), "x and {b} {");
  EXPECT_EQ(i18n::fill("{a}{a}", {{"a", "{a}"}}), "{a}{a}");
  // Doubled braces are braces, as python-brace-format, which checks the catalogs, has them.
  EXPECT_EQ(i18n::fill("{{a}} {a} }}", {{"a", "x"}}), "{a} x }");
}

TEST(Translation, LanguageChosenWithGettextsFallbacks) {
  const i18n::Embedded available[] = {{"de", ""}, {"pt_BR", ""}, {"zh_CN", ""}, {"ar", ""}};
  struct {
    std::vector<std::string> wanted;
    const char* chosen;
  } cases[] = {
      {{"de_DE.UTF-8"}, "de"},
      {{"de_AT@euro"}, "de"},
      {{"pt_BR.UTF-8"}, "pt_BR"},
      {{"pt-BR"}, "pt_BR"},
      {{"pt_PT.UTF-8"}, ""},  // pt_PT, then pt: neither is there
      {{"sv_SE.UTF-8"}, ""},
      {{"sv", "de"}, "de"},
      {{"en_US", "de"}, "en"},  // English first is English, not the next language
      {{"zh-Hans-CN"}, "zh_CN"},
      {{"zh_CN.GB18030"}, "zh_CN"},
      {{"zh-TW"}, ""},
      {{"ar-EG"}, "ar"},
      {{"C"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::string all;
    for (const std::string& w : c.wanted) all += w + " ";
    EXPECT_EQ(i18n::choose(c.wanted, available), c.chosen) << all;
  }
}

TEST(Translation, CatalogsThatDoNotRead) {
  std::string good(i18nFixture);
  std::string cut = good.substr(0, 30);
  std::string wrongMagic = "\x01\x02\x03\x04" + good.substr(4);
  for (const std::string& bad : {cut, wrongMagic, std::string()}) {
    auto c = i18n::Catalog::parse(bad);
    EXPECT_FALSE(c);
  }
  ASSERT_TRUE(i18n::Catalog::parse(good));
  // A rule that names a form the catalog lacks is refused, not obeyed.
  std::string badRule = good;
  size_t at = badRule.find("nplurals=3");
  ASSERT_NE(at, std::string::npos);
  badRule[at + 9] = '2';
  auto c = i18n::Catalog::parse(badRule);
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().msg.find("gives form 2"), std::string::npos) << c.error().msg;
  // Using a language without its catalog leaves English.
  const i18n::Embedded none[] = {{"pl", cut}};
  EXPECT_FALSE(i18n::use("pl", none));
  EXPECT_EQ(i18n::language(), "en");
  EXPECT_EQ(i18n::tr("Back"), "Back");
}

TEST(Translation, RightToLeftLanguages) {
  std::string mo(i18nFixture);
  for (auto [lang, rtl] : {std::pair{"ar", true}, {"he", true}, {"de", false}, {"pt_BR", false}}) {
    const i18n::Embedded one[] = {{lang, mo}};
    ASSERT_TRUE(i18n::use(lang, one));
    EXPECT_EQ(i18n::rightToLeft(), rtl) << lang;
    // A text by language finds the language in use under any of its names.
    EXPECT_EQ(i18n::pick({{"en", "E"}, {"AR", "A"}, {"de-DE", "D"}}),
              rtl && lang[0] == 'a' ? "A" : "E")
        << lang;
    // A value keeps its own direction inside a right-to-left sentence.
    EXPECT_EQ(i18n::tr("{game} was not found yet", {{"game", "/home/a"}}),
              rtl ? "Nie znaleziono jeszcze gry \u2068/home/a\u2069"
                  : "Nie znaleziono jeszcze gry /home/a")
        << lang;
  }
  ASSERT_TRUE(i18n::use("en", {}));
  EXPECT_FALSE(i18n::rightToLeft());
}

}  // namespace
