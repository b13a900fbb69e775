#include "base/text.h"

#include <gtest/gtest.h>

namespace brasken {

TEST(Case, LowerAndUpperFirstTable) {
  struct Case {
    std::string in, lowered, upperFirst;
  };
  const Case cases[] = {
      {"Été", "été", "Été"},
      {"ÿes", "ÿes", "Ÿes"},
      // A dotted capital I lowers to a plain i, never to a dotless one.
      {"İSTANBUL", "istanbul", "İSTANBUL"},
      {"ıi", "ıi", "Ii"},
      // Cyrillic beyond the basic block: Ӂ U+04C1, Ӑ U+04D0, Ԁ U+0500.
      {"ӁӐԀ", "ӂӑԁ", "ӁӐԀ"},
      {"ӂa", "ӂa", "Ӂa"},
      {"ΣΟΦΊΑ", "σοφία", "ΣΟΦΊΑ"},
      {"ǆemal", "ǆemal", "ǅemal"},  // a digraph takes its title form first
      {"Ꭰ", "ꭰ", "Ꭰ"},            // Cherokee, whose capitals came first
      {"𐐀𐐨", "𐐨𐐨", "𐐀𐐨"},           // Deseret, four bytes each
      {"ßa", "ßa", "ẞa"},           // the capital sharp s, as the library maps it
      {"ＡＢ", "ａｂ", "ＡＢ"},
      {"名前", "名前", "名前"},
      {"", "", ""},
      // Bytes that are not UTF-8 stay as they are.
      {"\xff"
       "A",
       "\xff"
       "a",
       "\xff"
       "A"},
      {"a\xc3", "a\xc3", "A\xc3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::lower(c.in), c.lowered) << c.in;
    EXPECT_EQ(text::upperFirst(c.in), c.upperFirst) << c.in;
  }
  EXPECT_EQ(text::upperRune(U'ӂ'), U'Ӂ');
  EXPECT_EQ(text::lowerRune(0x110000), char32_t(0x110000));
}

TEST(Case, FoldIgnoresCaseAndAccents) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"Été", "ete", true},
      {"ÉTÉ", "été", true},
      {"Pokémon", "POKEMON", true},
      {"Ångström", "angstrom", true},
      {"ﬁnal", "final", true},
      {"Straße", "STRASSE", true},
      {"İzmir", "izmir", true},
      {"Ωmega", "ωmega", true},
      {"名前", "名前", true},
      {"Łódź", "LODZ", true},
      {"Øresund", "oresund", true},
      {"Đakovo", "dakovo", true},
      {"ete", "eta", false},
      {"\xff"
       "A",
       "\xef\xbf\xbd"
       "a",
       true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::fold(c.a) == text::fold(c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace brasken
