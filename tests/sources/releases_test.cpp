// Release queries against the fake code host on 127.0.0.1.
#include "sources/releases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "codehost.h"
#include "testutil.h"

namespace brasken {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

const std::string kRepo = "owner/name";
const std::string kHostFixture = std::string(FIXTURES) + "/codehost";

TEST(Newer, DecidesByTheFirstPublishedRelease) {
  struct Case {
    const char* what;
    std::string list, version, tag, url;
  } cases[] = {
      {"draft first",
       R"([{"tag_name":"v3","html_url":"u3","draft":true},{"tag_name":"v2","html_url":"u2"}])",
       "v1", "v2", "u2"},
      {"first published is running",
       R"([{"tag_name":"v2","html_url":"u2","draft":false},{"tag_name":"v1","html_url":"u1"}])",
       "v2", "", ""},
      {"older tag still counts", R"([{"tag_name":"v0.1","html_url":"u"}])", "v9", "v0.1", "u"},
      {"only drafts", R"([{"tag_name":"v3","draft":true},{"tag_name":"v2","draft":true}])", "v1",
       "", ""},
      {"empty list", "[]", "v1", "", ""},
      {"wrong member types", R"([{"tag_name":2,"html_url":"u2","draft":"no"}])", "v1", "", "u2"},
      {"wrong draft type keeps tag", R"([{"tag_name":"v2","html_url":5,"draft":"yes"}])", "v1",
       "v2", ""},
      {"keys in another case", R"([{"Tag_Name":"v2","HTML_URL":"u2","Draft":false}])", "v1", "v2",
       "u2"},
      {"other members ignored", R"([{"id":7,"assets":[{}],"tag_name":"v2","html_url":"u2"}])", "v1",
       "v2", "u2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = sources::newer(c.list, c.version);
    ASSERT_TRUE(r) << r.error().msg;
    const auto& n = *r;
    EXPECT_EQ(n ? n->tag : "", c.tag);
    EXPECT_EQ(n ? n->url : "", c.url);
    // A release is named whenever there is one, never with an empty tag beside a page.
    if (n) {
      EXPECT_FALSE(n->tag.empty() && n->url.empty());
    }
  }
}

TEST(Newer, AListThatDoesNotReadIsAnError) {
  auto r = sources::newer("<html>rate limited</html>", "v1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().msg.starts_with("the list of releases does not read: ")) << r.error().msg;
  r = sources::newer(R"({"tag_name":"v2","html_url":"u2"})", "v1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg, "the list of releases is no list");
}

const std::string kList = "/repos/owner/name/releases";

TEST(Latest, AsksForFiveAndSaysWhyItFound) {
  codehost::Server host;
  host.route(kList + "?per_page=5",
             codehost::body(R"([{"tag_name":"v2","html_url":"https://x/v2"}])", 200, "OK",
                            "application/json"));
  auto r = sources::latestFrom(host.base(), kRepo, "v1");
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->tag, "v2");
  EXPECT_EQ((*r)->url, "https://x/v2");
  EXPECT_EQ(host.requests().back(), kList + "?per_page=5");
  // The newest release is the running one: nothing newer.
  r = sources::latestFrom(host.base(), kRepo, "v2");
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);

  host.route(kList + "?per_page=5", codehost::status(404, "Not Found"));
  r = sources::latestFrom(host.base(), kRepo, "v1");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().msg.find("404 Not Found"), std::string::npos) << r.error().msg;
}

TEST(Latest, StalledServerEndsWithinTheLimit) {
  codehost::Server host;
  host.route(kList, codehost::stall());
  auto start = steady_clock::now();
  auto r = sources::latestFrom(host.base(), kRepo, "v1");
  auto took = steady_clock::now() - start;
  EXPECT_FALSE(r);
  EXPECT_GE(took, milliseconds(4500));
  EXPECT_LT(took, milliseconds(7000));
}

TEST(Get, BodyOrErrorText) {
  codehost::Server host;
  host.route("/ok", codehost::body("hello"));
  host.route("/missing", codehost::status(404, "Not Found"));
  host.route("/broken", codehost::status(500, "Internal Server Error"));
  EXPECT_EQ(sources::get(host.base() + "/ok").value_or("?"), "hello");
  auto e = sources::get(host.base() + "/missing");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().msg, host.base() + "/missing: 404 Not Found");
  e = sources::get(host.base() + "/broken");
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().msg, host.base() + "/broken: 500 Internal Server Error");
  host.stop();
  e = sources::get(host.base() + "/ok");
  ASSERT_FALSE(e);
  EXPECT_FALSE(e.error().msg.starts_with(host.base())) << e.error().msg;
}

TEST(Release, TagAndManifestOrError) {
  const std::string raw = "/raw/owner/name/v2/launcher/launcher.json";
  const std::string published = R"([{"tag_name":"v3","draft":true},{"tag_name":"v2"}])";
  const std::string fiveDrafts =
      R"([{"tag_name":"a","draft":true},{"tag_name":"b","draft":true},{"tag_name":"c","draft":true},)"
      R"({"tag_name":"d","draft":true},{"tag_name":"e","draft":true}])";
  struct Case {
    const char* what;
    std::string list;
    codehost::Handler manifest;
    std::string err;  // "" for success; "*" for any error
  } cases[] = {
      {"success", published, codehost::body(R"({"Title":"Game","Repo":"owner/name"})"), ""},
      {"five drafts", fiveDrafts, codehost::body("{}"), "owner/name has no release yet"},
      {"empty list", "[]", codehost::body("{}"), "owner/name has no release yet"},
      {"empty tag", R"([{"tag_name":""}])", codehost::body("{}"), "owner/name has no release yet"},
      {"no manifest at the tag", published, codehost::status(404, "Not Found"),
       "RAW" + raw.substr(4) + ": 404 Not Found"},
      {"manifest not JSON", published, codehost::body("<html>"), "*"},
      {"a list that is no list", R"({"tag_name":"v2"})", codehost::body("{}"),
       "API/repos/owner/name/releases?per_page=5: the list of releases is no list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    codehost::Server host;
    host.route(kList, codehost::body(c.list));
    host.route(raw, c.manifest);
    auto r = sources::releaseFrom(host.base(), host.base() + "/raw", kRepo);
    if (c.err.empty()) {
      ASSERT_TRUE(r) << r.error().msg;
      EXPECT_EQ(r->tag, "v2");
      EXPECT_EQ(r->m.Title, "Game");
      EXPECT_EQ(r->m.Repo, "owner/name");
      continue;
    }
    ASSERT_FALSE(r);
    std::string want = c.err;
    if (want.starts_with("RAW")) want = host.base() + "/raw" + want.substr(3);
    if (want.starts_with("API")) want = host.base() + want.substr(3);
    if (want != "*") {
      EXPECT_EQ(r.error().msg, want);
    }
  }
  codehost::Server host;
  host.prefix("/", codehost::tree(kHostFixture));
  auto r = sources::releaseFrom(host.base(), host.base(), kRepo);
  ASSERT_TRUE(r) << r.error().msg;
  EXPECT_EQ(r->tag, "v2");
  EXPECT_EQ(r->m.Title, "Sample Game");

  host.route(kList, codehost::status(500, "Internal Server Error"));
  r = sources::releaseFrom(host.base(), host.base(), kRepo);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg, host.base() + kList + "?per_page=5: 500 Internal Server Error");

  // Tags with characters that are unusual in an address end in an error or a plain 404, never
  // in a crash or a request elsewhere.
  for (const char* tag : {"v 1", "v1#frag", "v1?x=1", "../../etc", "v1\n", "v%zz", "Ã©tÃ©"}) {
    SCOPED_TRACE(tag);
    nlohmann::json list = nlohmann::json::array({{{"tag_name", tag}}});
    host.route(kList, codehost::body(list.dump()));
    r = sources::releaseFrom(host.base(), host.base() + "/raw", kRepo);
    EXPECT_FALSE(r);
  }
}

}  // namespace

}  // namespace brasken
