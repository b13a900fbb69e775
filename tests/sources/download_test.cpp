// Downloading over a network that fails: answers and how often they are tried, redirects, lost
// connections and stalls, the client's own failures, cancel, resuming where a download stopped,
// and the waits the server asks for.
#include "source_fixture.h"

namespace brasken {

TEST_F(FetchTest, AnswerErrorsAndHowOftenTheyAreTried) {
  // A server's trouble may pass and is tried eight times; an answer about the request itself
  // would come again alike and ends the download at once.
  struct Case {
    const char* what;
    codehost::Handler answer;
    std::string want;
    size_t tries;
    std::string firstWait = "";  // the first wait's line
  } cases[] = {
      {"404", codehost::status(404, "Not Found"), "downloading owner/name: 404 Not Found", 1},
      {"403", codehost::status(403, "Forbidden"), "downloading owner/name: 403 Forbidden", 1},
      {"500", codehost::status(500, "Internal Server Error"),
       "downloading owner/name: 500 Internal Server Error", 8,
       "The code host answered 500 Internal Server Error; trying again in 1 s (2 of 8)"},
      {"429", codehost::status(429, "Too Many Requests"),
       "downloading owner/name: 429 Too Many Requests", 8},
      {"no reason phrase", codehost::status(404, ""), "downloading owner/name: 404 Not Found", 1},
      {"not a zip", codehost::body("<html>hello</html>"), "Not a zip archive", 1},
      {"empty body", codehost::body(""), "Not a zip archive", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.route(kArchive, c.answer);
    notices.clear();
    size_t before = host.requests().size();
    auto st = fetchHere();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().msg, c.want);
    EXPECT_EQ(host.requests().size() - before, c.tries);
    ASSERT_EQ(notices.size(), c.tries - 1);
    for (size_t i = 0; i < notices.size(); ++i)
      EXPECT_TRUE(notices[i].ends_with(text::strf("; trying again in 1 s (%zu of 8)", i + 2)))
          << notices[i];
    if (!c.firstWait.empty()) {
      EXPECT_EQ(notices[0], c.firstWait);
    }
  }
}

TEST_F(FetchTest, RedirectsAreFollowedUpToTen) {
  host.route(kArchive, codehost::redirect(host.base() + "/hop/1"));
  host.route("/hop/1", codehost::redirect("/codeload/a.zip", 301, "Moved Permanently"));
  host.route("/codeload/a.zip", codehost::body(codehost::zipBytes({file("top/a", "moved")})));
  ASSERT_TRUE(fetchHere());
  EXPECT_EQ(contents(at("a")), "moved");

  host.route(kArchive, codehost::redirect("/loop"));
  host.route("/loop", codehost::redirect("/loop"));
  size_t before = host.requests().size();
  auto st = fetchHere();
  ASSERT_FALSE(st);
  // The client's own text, without the status wording of a completed answer.
  EXPECT_NE(st.error().msg.find("redirect"), std::string::npos) << st.error().msg;
  EXPECT_FALSE(st.error().msg.starts_with("downloading")) << st.error().msg;
  EXPECT_EQ(host.requests().size() - before, 11u);  // the first request and ten redirects
}

TEST_F(FetchTest, AConnectionLostEightTimesIsADownloadError) {
  host.route(kArchive, codehost::dieMidBody(std::string(1000, 'x'), 100000));
  auto st = fetchHere();
  ASSERT_FALSE(st);
  const Error& e = st.error();
  ASSERT_TRUE(e.cause) << e.msg;
  EXPECT_EQ(e.msg, "downloading owner/name: " + e.cause->msg);
  EXPECT_FALSE(e.cause->msg.empty());
  EXPECT_EQ(host.requests().size(), 8u);
  // Without "Accept-Ranges" each try starts the archive over.
  for (const auto& r : host.received()) EXPECT_EQ(r.header("Range"), "");
  ASSERT_EQ(notices.size(), 7u);
  EXPECT_EQ(notices[0], "Connection lost at 0.0 MB; trying again in 1 s (2 of 8)");
}

TEST_F(FetchTest, RequestFailureIsTheClientsText) {
  // Straight to a closed port, and through a redirect to one (the code host sends archives on
  // from another host): both are the client's failure, tried five times.
  uint16_t port;
  {
    codehost::Server gone;
    port = gone.port();
  }
  std::string closed = "http://127.0.0.1:" + std::to_string(port);
  host.route(kArchive, codehost::redirect(closed + "/codeload/a.zip"));
  for (const std::string& base : {closed, host.base()}) {
    SCOPED_TRACE(base);
    notices.clear();
    DownloadHooks hooks;
    hooks.notice = [this](const std::string& line) { notices.push_back(line); };
    auto st = sources::fetchFrom(base, kRepo, kRef, dest, hooks, patience);
    ASSERT_FALSE(st);
    EXPECT_FALSE(st.error().msg.starts_with("downloading")) << st.error().msg;
    EXPECT_FALSE(st.error().msg.empty());
    ASSERT_EQ(notices.size(), 7u);
    EXPECT_TRUE(notices[6].starts_with("Could not reach the code host (")) << notices[6];
    EXPECT_TRUE(notices[6].ends_with("); trying again in 1 s (8 of 8)")) << notices[6];
  }
}

TEST_F(FetchTest, CancelBreaksOffADownload) {
  struct Case {
    const char* what;
    codehost::Handler answer;
  } cases[] = {
      {"trickling body", codehost::trickle(std::string(4 << 20, 'x'), 16 << 10, milliseconds(20))},
      {"no answer", codehost::stall()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.route(kArchive, c.answer);
    std::atomic<bool> cancel{false};
    std::vector<uint64_t> seen;
    steady_clock::time_point setAt;
    std::thread canceller([&] {
      std::this_thread::sleep_for(milliseconds(700));
      setAt = steady_clock::now();
      cancel = true;
    });
    auto st = fetchHere(&cancel, [&](uint64_t n) { seen.push_back(n); });
    auto ended = steady_clock::now();
    canceller.join();
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().msg.find("cancelled"), std::string::npos) << st.error().msg;
    EXPECT_LT(ended - setAt, milliseconds(500));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LE(seen.size(), 4u);  // a few times a second at most
  }
}

TEST_F(FetchTest, ADownloadCutShortGoesOnWhereItStopped) {
  const std::string v1 = bigArchive(3000000, 1), v2 = bigArchive(3000000, 2);
  const size_t half = v1.size() / 2;
  struct Case {
    const char* what;
    codehost::Handler answers;
    std::string wantRange;    // the second request's
    std::string wantIfRange;  // the second request's
    const std::string& wantArchive;
  } cases[] = {
      {"ranges served",
       codehost::sequence({codehost::ranged(v1, "\"v1\"", half), codehost::ranged(v1, "\"v1\"")}),
       "bytes=" + std::to_string(half) + "-", "\"v1\"", v1},
      // The archive changed in between: the server answers the whole new one.
      {"changed in between",
       codehost::sequence({codehost::ranged(v1, "\"v1\"", half), codehost::ranged(v2, "\"v2\"")}),
       "bytes=" + std::to_string(half) + "-", "\"v1\"", v2},
      // A weak tag may stay the same for other bytes: no part is asked for.
      {"weak tag",
       codehost::sequence(
           {codehost::ranged(v1, "W/\"v1\"", half), codehost::ranged(v1, "W/\"v1\"")}),
       "", "", v1},
      {"no ranges",
       codehost::sequence(
           {codehost::dieMidBody(v1.substr(0, half), v1.size()), codehost::body(v1)}),
       "", "", v1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    codehost::Server server;
    server.route(kArchive, c.answers);
    notices.clear();
    removeTree(dest);
    std::vector<uint64_t> seen;
    DownloadHooks hooks;
    hooks.progress = [&](uint64_t n) { seen.push_back(n); };
    hooks.notice = [this](const std::string& line) { notices.push_back(line); };
    auto r = sources::fetchFrom(server.base(), kRepo, kRef, dest, hooks, patience);
    ASSERT_TRUE(r) << r.error().msg;
    auto got = server.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].header("Range"), "");
    EXPECT_EQ(got[1].header("Range"), c.wantRange);
    EXPECT_EQ(got[1].header("If-Range"), c.wantIfRange);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Connection lost at " + mb(half) + "; trying again in 1 s (2 of 8)");
    // The archive unpacked whole, of one version.
    std::string want = (fs::path(dest) / "a").string();
    codehost::writeBytes((root / "want.zip").string(), c.wantArchive);
    std::string wantDir = (root / "want").string();
    ASSERT_TRUE(sources::unzip((root / "want.zip").string(), wantDir));
    for (const char* name : {"a", "b", "c"})
      EXPECT_TRUE(contents(at(name)) == contents((fs::path(wantDir) / name).string())) << name;
    removeTree(wantDir);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), c.wantArchive.size());
  }
}

TEST_F(FetchTest, AStallIsALostConnection) {
  // The limit a user has: 30 s without a byte.
  patience.stallMs = Patience{}.stallMs;
  const std::string zip = bigArchive(300000, 3);
  host.route(kArchive, codehost::sequence({codehost::ranged(zip, "\"z\"", zip.size() / 2, true),
                                           codehost::ranged(zip, "\"z\"")}));
  auto started = steady_clock::now();
  std::optional<steady_clock::time_point> waitAt;
  DownloadHooks hooks;
  hooks.notice = [&](const std::string& line) {
    waitAt = steady_clock::now();
    notices.push_back(line);
  };
  auto r = sources::fetchFrom(host.base(), kRepo, kRef, dest, hooks, patience);
  ASSERT_TRUE(r) << r.error().msg;
  ASSERT_TRUE(waitAt);
  EXPECT_GE(*waitAt - started, std::chrono::seconds(30));
  EXPECT_LT(*waitAt - started, std::chrono::seconds(35));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "No data for 30 s at " + mb(zip.size() / 2) + "; trying again in 1 s (2 of 8)");
  EXPECT_EQ(host.received()[1].header("Range"), "bytes=" + std::to_string(zip.size() / 2) + "-");
}

TEST_F(FetchTest, WaitsFollowTheServerAndEndAtACancel) {
  // A server's own "Retry-After" is followed, up to a minute.
  const std::string zip = codehost::zipBytes({file("top/a", "a")});
  host.route(kArchive,
             codehost::sequence({[](const codehost::Request&, codehost::Conn& c) {
                                   c.send(429, "Too Many Requests", "", {{"Retry-After", "1"}});
                                 },
                                 codehost::body(zip)}));
  patience.longestWait = Patience{}.longestWait;
  auto started = steady_clock::now();
  ASSERT_TRUE(fetchHere());
  EXPECT_GE(steady_clock::now() - started, milliseconds(950));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0],
            "The code host answered 429 Too Many Requests; trying again in 1 s (2 of 8)");

  // A cancel during a wait ends it at once.
  host.route(kArchive, codehost::status(503, "Service Unavailable"));
  patience.firstWait = milliseconds(5000);
  std::atomic<bool> cancel{false};
  steady_clock::time_point setAt;
  DownloadHooks hooks;
  hooks.cancel = &cancel;
  std::thread canceller;
  hooks.notice = [&](const std::string&) {
    canceller = std::thread([&] {
      std::this_thread::sleep_for(milliseconds(300));
      setAt = steady_clock::now();
      cancel = true;
    });
  };
  auto r = sources::fetchFrom(host.base(), kRepo, kRef, dest, hooks, patience);
  auto ended = steady_clock::now();
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg, "cancelled");
  EXPECT_LT(ended - setAt, milliseconds(500));
}

TEST(Download, RetryAfterValues) {
  using std::chrono::milliseconds;
  EXPECT_EQ(sources::retryAfter("5"), milliseconds(5000));
  EXPECT_EQ(sources::retryAfter("0"), milliseconds(0));
  EXPECT_EQ(sources::retryAfter("Wed, 21 Oct 2015 07:28:00 GMT"), milliseconds(0));  // gone by
  auto ahead = sources::retryAfter(text::strf("%s", "Fri, 01 Jan 2100 00:00:00 GMT"));
  ASSERT_TRUE(ahead);
  EXPECT_GT(*ahead, milliseconds(60000));
  EXPECT_EQ(sources::retryAfter("soon"), std::nullopt);
  EXPECT_EQ(sources::retryAfter(""), std::nullopt);
  // Each wait about twice the last, give or take a quarter.
  Patience p;
  EXPECT_EQ(sources::backoff(p, 2, 0), milliseconds(1000));
  EXPECT_EQ(sources::backoff(p, 5, 0), milliseconds(8000));
  EXPECT_EQ(sources::backoff(p, 3, 0.25), milliseconds(2500));
}

// What a download that failed got stays in the cache folder with what identifies it, and the
// next download (another build, another launcher) asks only for the rest; a host that sends
// the archive whole, because it changed or serves no ranges, starts it over.
TEST_F(FetchTest, WhatAFailedDownloadGotIsKeptForTheNextOne) {
  const std::string v1 = bigArchive(3000000, 1), v2 = bigArchive(3000000, 2);
  const size_t half = v1.size() / 2;
  const fs::path partials = root / "cache" / "brasken-launcher" / "partial";
  auto kept = [&] {
    uint64_t bytes = 0;
    if (fs::exists(partials))
      for (const auto& e : fs::directory_iterator(partials))
        if (e.path().string().ends_with(".zip.part")) bytes += fs::file_size(e.path());
    return bytes;
  };
  struct Case {
    const char* what;
    codehost::Handler first;  // the cut, then a network that stays down
    uint64_t keeps;
    codehost::Handler second;
    std::string wantRange;  // the next download's first request's
    const std::string& wantArchive;
  } cases[] = {
      {"resumed",
       codehost::sequence(
           {codehost::ranged(v1, "\"v1\"", half), codehost::status(503, "Service Unavailable")}),
       half, codehost::ranged(v1, "\"v1\""), "bytes=" + std::to_string(half) + "-", v1},
      {"changed meanwhile",
       codehost::sequence(
           {codehost::ranged(v1, "\"v1\"", half), codehost::status(503, "Service Unavailable")}),
       half, codehost::ranged(v2, "\"v2\""), "bytes=" + std::to_string(half) + "-", v2},
      // Without ranges the bytes are worth nothing to another download.
      {"no ranges",
       codehost::sequence({codehost::dieMidBody(v1.substr(0, half), v1.size()),
                           codehost::status(503, "Service Unavailable")}),
       0, codehost::body(v1), "", v1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    removeTree(dest);
    removeTree(partials.string());
    size_t before = host.received().size();
    host.route(kArchive, c.first);
    auto down = sources::fetchFrom(host.base(), kRepo, kRef, dest, {}, patience);
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error().kind, Error::network);
    EXPECT_EQ(host.received().size() - before, 8u);
    EXPECT_EQ(kept(), c.keeps);
    // The next build, when the code host is back.
    host.route(kArchive, c.second);
    before = host.received().size();
    notices.clear();
    auto r = sources::fetchFrom(host.base(), kRepo, kRef, dest,
                                {.notice = [&](const std::string& l) { notices.push_back(l); }},
                                patience);
    ASSERT_TRUE(r) << r.error().msg;
    auto all = host.received();
    std::vector<codehost::Request> got(all.begin() + static_cast<ptrdiff_t>(before), all.end());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].header("Range"), c.wantRange);
    if (c.keeps) {
      EXPECT_EQ(got[0].header("If-Range"), "\"v1\"");
      EXPECT_EQ(notices, std::vector<std::string>{"Going on from " + mb(half) +
                                                  " kept from an earlier download"});
    }
    std::string wantDir = (root / "want").string();
    codehost::writeBytes((root / "want.zip").string(), c.wantArchive);
    ASSERT_TRUE(sources::unzip((root / "want.zip").string(), wantDir));
    for (const char* name : {"a", "b", "c"})
      EXPECT_TRUE(contents(at(name)) == contents((fs::path(wantDir) / name).string())) << name;
    removeTree(wantDir);
    // Unpacked, the archive's partial goes.
    EXPECT_EQ(kept(), 0u);
  }

  // A partial that no download went on with for a week goes at the next fetch; a newer one of
  // another archive stays.
  fs::create_directories(partials);
  for (const char* name : {"0000000000000001", "0000000000000002"}) {
    codehost::writeBytes((partials / (std::string(name) + ".zip.part")).string(), "half");
    codehost::writeBytes((partials / (std::string(name) + ".txt")).string(), "u\n\"e\"\n9\n");
  }
  fs::last_write_time(partials / "0000000000000001.zip.part",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 8));
  host.route(kArchive, codehost::body(v1));
  ASSERT_TRUE(fetchHere());
  EXPECT_FALSE(fs::exists(partials / "0000000000000001.zip.part"));
  EXPECT_FALSE(fs::exists(partials / "0000000000000001.txt"));
  EXPECT_TRUE(fs::exists(partials / "0000000000000002.zip.part"));
}

}  // namespace brasken
