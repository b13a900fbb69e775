/*
 * Checks the saved state in both directions: encodeState's text is compared byte for byte, and
 * decodeState is then fed that text and some irregular input. Decoding fills a state the caller
 * passes in, so whatever it held beforehand acts as the default. A wrong type reports an error yet
 * applies the other keys, while broken JSON applies nothing.
 */
#include "game/state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/os.h"
#include "testutil.h"

namespace brasken {

TEST(State, FileBytes) {
  state st;
  st.Root = "C:\\Users\\Zoë\\brasken";
  st.Game = "<a> & \"b\"\u2028\u2029\t";
  EXPECT_EQ(game::encodeState(st),
            "{\n"
            "  \"root\": \"C:\\\\Users\\\\Zoë\\\\brasken\",\n"
            "  \"game\": \"\\u003ca\\u003e \\u0026 \\\"b\\\"\\u2028\\u2029\\t\",\n"
            "  \"built\": \"\",\n"
            "  \"picked\": null\n"
            "}");
  st = state{};
  // A list that is set but empty is written as [], and one never set as null, so the two stay
  // distinct in the file.
  st.Picked = std::vector<std::string>{};
  EXPECT_EQ(game::encodeState(st),
            "{\n  \"root\": \"\",\n  \"game\": \"\",\n  \"built\": \"\",\n  \"picked\": []\n}");
  st.Picked = std::vector<std::string>{"web", "3ds"};
  st.Built = "abc";
  EXPECT_EQ(game::encodeState(st),
            "{\n  \"root\": \"\",\n  \"game\": \"\",\n  \"built\": \"abc\",\n  \"picked\": [\n"
            "    \"web\",\n    \"3ds\"\n  ]\n}");
  st.Game = std::string("bad\xff\x01", 5);
  EXPECT_NE(game::encodeState(st).find("\"bad\\ufffd\\u0001\""), std::string::npos);
}

TEST(State, RoundTripAndReadingRules) {
  state st;
  st.Root = "/r";
  st.Game = "/g";
  st.Built = "c";
  st.Picked = std::vector<std::string>{"x"};
  state back;
  EXPECT_TRUE(game::decodeState(game::encodeState(st), back));
  EXPECT_EQ(back.Root, "/r");
  EXPECT_EQ(back.Picked, st.Picked);

  // Absent keys keep their defaults; null keeps a text and empties the list; a wrong type
  // is an error that lets the other keys apply.
  state d;
  d.Root = "/default";
  d.Picked = std::vector<std::string>{"old"};
  auto err = game::decodeState(R"({"ROOT": null, "game": 7, "built": "b", "picked": null})", d);
  ASSERT_FALSE(err);
  EXPECT_NE(err.error().msg.find("game"), std::string::npos) << err.error().msg;
  EXPECT_EQ(d.Root, "/default");
  EXPECT_EQ(d.Game, "");
  EXPECT_EQ(d.Built, "b");
  EXPECT_FALSE(d.Picked.has_value());
  state junk;
  junk.Root = "/keep";
  // The closing brace is missing, so even the complete "root" before it is not applied.
  EXPECT_FALSE(game::decodeState("{\"root\": \"/x\"", junk));
  EXPECT_EQ(junk.Root, "/keep");
}

}  // namespace brasken
