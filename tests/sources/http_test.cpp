// One exchange through the proxy: the environment's, logged without its password, and the
// user's own setting.
#include "platform/log.h"
#include "platform/proxy.h"
#include "source_fixture.h"

namespace brasken {

TEST_F(FetchTest, TheEnvironmentsProxyIsUsedAndLoggedWithoutItsPassword) {
  host.route(kArchive, codehost::body(codehost::zipBytes({file("top/a", "via proxy")})));
  codehost::Server proxy;
  proxy.prefix("http://", codehost::forward());
  std::string config = (root / "config").string();
  std::string proxyUrl = "http://user:s3cret@127.0.0.1:" + std::to_string(proxy.port());
  {
    ScopedEnv env(
        {{"http_proxy", proxyUrl}, {"no_proxy", ""}, {"NO_PROXY", ""}, {configVar, config}});
    ASSERT_TRUE(fetchHere());
    EXPECT_EQ(contents(at("a")), "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0], host.base() + kArchive);
    std::string log = contents(diag::logPath());
    EXPECT_NE(log.find(host.base() + kArchive + " through the proxy http://user@127.0.0.1:" +
                       std::to_string(proxy.port()) + " (http_proxy)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
  }
  {
    // A host that no_proxy names goes direct.
    ScopedEnv env(
        {{"http_proxy", proxyUrl}, {"no_proxy", "example.org, .0.0.1"}, {configVar, config}});
    ASSERT_TRUE(fetchHere());
    EXPECT_EQ(proxy.requests().size(), 1u);
  }
}

TEST_F(FetchTest, TheUsersOwnProxySettingIsUsed) {
  host.route(kArchive, codehost::body(codehost::zipBytes({file("top/a", "via proxy")})));
  codehost::Server proxy;
  proxy.prefix("http://", codehost::forward());
  ScopedUserProxy setting;
  std::string port = std::to_string(proxy.port());
  if (std::string why = setting.set("http=127.0.0.1:" + port + ";https=127.0.0.1:" + port, "");
      !why.empty())
    GTEST_SKIP() << why;
  ScopedEnv env({{"http_proxy", ""}, {"https_proxy", ""}, {"all_proxy", ""}, {"no_proxy", ""}});
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(contents(at("a")), "via proxy");
  EXPECT_EQ(proxy.requests(), std::vector<std::string>{host.base() + kArchive});

  // The bypass list of the same setting sends the host direct.
  ASSERT_EQ(setting.set("127.0.0.1:" + port, "localhost;127.0.0.*"), "");
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(proxy.requests().size(), 1u);
}

}  // namespace brasken
