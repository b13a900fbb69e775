// Builds end to end on systems other than Windows, against a fake code host on the local port
// that this test program's settings name, with real setups (sh scripts) in real pseudo
// terminals. Windows' whole build runs under Wine from tests/wine/build.sh.
#include <cairo.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "build_fixture.h"
#include "builds/session.h"
#include "platform/term.h"

namespace brasken {

TEST_F(BuildTest, SuccessEndsOnTheDoneScreen) {
  setup(R"(echo "args:$*"
echo "[1/2] Getting ready"
printf '\033[32mgreen\033[0m\tTab\n'
echo "[2/2]   Making the launcher  "
printf 'echo play\n' > "Marrow Vale.sh"
printf 'last words without a line end'
)");
  a.st.Picked = std::vector<std::string>{"3ds", "gone", "web"};
  a.build();
  EXPECT_EQ(a.scr(), scWork);
  ASSERT_TRUE(runToEnd());
  a.Update();  // the end action is queued when the task ends
  EXPECT_EQ(a.scr(), scDone);
  EXPECT_EQ(reason(), "");
  EXPECT_EQ(a.st.Built, commit);
  EXPECT_EQ(a.launchers, std::vector<std::string>{a.repoDir() + "/Marrow Vale.sh"});
  EXPECT_EQ(progress().step, 2);
  EXPECT_EQ(progress().steps, 2);
  EXPECT_EQ(progress().stepText, "Making the launcher");
  // The state was saved with the build.
  state saved;
  EXPECT_TRUE(game::decodeState(slurp(a.stPath), saved));
  EXPECT_EQ(saved.Built, commit);
  // The further source went into its own folder beside the game's.
  EXPECT_EQ(slurp(tmp.path() + "/root/brasken-tools/tools.txt"), "the shared tools\n");

  std::vector<std::string> l = lines();
  std::string game = tmp.path() + "/Game Folder";
  ASSERT_GE(l.size(), 8u);
  EXPECT_EQ(l[0], "Downloading quenby/marrowvale (" + commit + ")");
  EXPECT_EQ(l[1], "Downloading quenby/brasken-tools (main)");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3], "> sh setup.sh --game " + game + " --targets web,3ds");
  EXPECT_EQ(l[4], "args:--game " + game + " --targets web,3ds");
  EXPECT_EQ(l[6], "green    Tab");
  EXPECT_EQ(l.back(), "last words without a line end");

  std::string log = slurp(a.logPath);
  EXPECT_TRUE(RE2::FullMatch(a.logPath, tmp.path() + R"(/root/logs/marrowvale-\d{8}-\d{6}\.log)"))
      << a.logPath;
  EXPECT_EQ(log.rfind("brasken installer: quenby/marrowvale at " + commit +
                          ", linux/amd64\ngame: " + game + "\nbuilding in: " + tmp.path() +
                          "/root/marrowvale\nDownloading quenby/marrowvale (",
                      0),
            0u)
      << log;
  EXPECT_NE(log.find("\ngreen\tTab\n"), std::string::npos) << "the log keeps the tab";
  EXPECT_TRUE(
      RE2::PartialMatch(log, "last words without a line end\n== exit code 0 after \\d+s\n$"))
      << log;
  EXPECT_TRUE(RE2::PartialMatch(
      diagnostics(), std::string(stamp) +
                         " setup exit 0:  \\(its output: " + RE2::QuoteMeta(a.logPath) + "\\)\n$"))
      << diagnostics();
}

TEST_F(BuildTest, ARebuildUnpacksThePinnedCommitItKept) {
  setup("printf 'echo play\\n' > Marrow.sh\n");
  auto asked = [&](const std::string& archive) {
    auto r = host.requests();
    return std::count(r.begin(), r.end(), archive);
  };
  const std::string pinned = "/quenby/marrowvale/archive/" + commit + ".zip",
                    branch = "/quenby/brasken-tools/archive/main.zip";
  for (int round = 0; round < 2; round++) {
    a.build();
    ASSERT_TRUE(runToEnd());
    a.Update();
    EXPECT_EQ(a.scr(), scDone) << reason();
  }
  EXPECT_EQ(asked(pinned), 1);
  EXPECT_EQ(asked(branch), 2);
  std::vector<std::string> l = lines();
  // The sources download side by side, their lines in their order; the kept one is unpacked
  // when its turn to fill its folder comes.
  EXPECT_EQ(l[0], "Downloading quenby/marrowvale (" + commit + ")");
  EXPECT_EQ(l[1], "Downloading quenby/brasken-tools (main)");
  EXPECT_EQ(l[2], "  unpacked from the archive kept since an earlier download");
  EXPECT_NE(slurp(a.logPath).find("  unpacked from the archive kept"), std::string::npos);

  // A kept archive that no longer reads is replaced within the same build.
  std::string kept =
      tmp.path() + "/cache/brasken-launcher/archives/quenby@marrowvale@" + commit + ".zip";
  ASSERT_TRUE(os::fileExists(kept));
  ASSERT_TRUE(os::writeFileAtomic(kept, "damaged", 0644));
  a.build();
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scDone) << reason();
  EXPECT_EQ(asked(pinned), 2);
  EXPECT_GT(slurp(kept).size(), 100u);
}

TEST_F(BuildTest, OutcomesAndReasons) {
  struct Case {
    std::string script;
    screen want;
    std::string reason;
    int64_t code;
  };
  const Case cases[] = {
      {"echo 'Setup stopped:  missing tools  '\necho later\nexit 3\n", scFail, "Missing tools", 3},
      {"echo 'Setup stopped:'\nexit 4\n", scFail, "The setup ended with exit code 4.", 4},
      {"exit 0\n", scFail, "", 0},  // no launcher
      {"echo 'Setup stopped: \xc3\xa9t\xc3\xa9 sans outils'\nexit 1\n", scFail,
       "\xc3\x89t\xc3\xa9 sans outils", 1},
      {"kill -9 $$\n", scFail, "The setup ended with exit code 137.", 137},
  };
  for (const auto& c : cases) {
    setup(c.script);
    a.build();
    ASSERT_TRUE(runToEnd());
    a.Update();
    EXPECT_EQ(a.scr(), c.want) << c.script;
    EXPECT_EQ(reason(), c.reason) << c.script;
    EXPECT_TRUE(RE2::PartialMatch(
        slurp(a.logPath), text::strf("\n== exit code %lld after \\d+s\n$", (long long)c.code)))
        << c.script;
    EXPECT_NE(diagnostics().find(text::strf("setup exit %lld: %s (its output:", (long long)c.code,
                                            c.reason.c_str())),
              std::string::npos)
        << diagnostics();
  }
}

TEST_F(BuildTest, FailuresBeforeTheSetup) {
  // A further source that is not on the code host: the first stays unpacked.
  setup("touch ran\n");
  a.m.Sources = {{"quenby/brasken-tools", "main", "brasken-tools"},
                 {"quenby/missing", "v1", "missing"}};
  a.build();
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scFail);
  // The code host answers that it has none: that is no fault of the network.
  EXPECT_EQ(reason(),
            "The code host has no v1 of quenby/missing: the repository or that version does not "
            "exist, or is not public.");
  auto l = lines();
  EXPECT_EQ(l[2], "Downloading quenby/missing (v1)");
  EXPECT_EQ(l[3], "downloading quenby/missing: 404 Not Found");
  EXPECT_TRUE(os::fileExists(tmp.path() + "/root/marrowvale/setup.sh"));
  EXPECT_FALSE(os::fileExists(tmp.path() + "/root/marrowvale/ran"));
  EXPECT_TRUE(RE2::PartialMatch(slurp(a.logPath), "\n== exit code -1 after \\d+s\n$"));

  // No setup command for this system: the present key wins even when empty.
  a.m.Sources.clear();
  a.m.Setup = {{osKey, {}}, {"default", {"sh", "setup.sh"}}};
  a.build();
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(reason(), std::string("This installer has no setup command for ") + osKey + ".");

  // A setup that is not on the search path.
  a.m.Setup = {{"default", {"no-such-setup-program", "x"}}};
  a.build();
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scFail);
  EXPECT_EQ(reason().rfind("Could not start the setup: ", 0), 0u) << reason();
  EXPECT_NE(reason().find("no-such-setup-program"), std::string::npos) << reason();
}

TEST_F(BuildTest, AFullDiskWhileUnpackingSaysSo) {
  // The build folder on a small disk of its own; the source holds more than it takes.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small disk for the build folder needs root";
  std::string root = tmp.mkdir("root");
  if (mount("tmpfs", root.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "this machine does not let root mount a tmpfs: " << std::strerror(errno);
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{root};
  std::string noise(1 << 20, '\0');
  uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  setup("touch ran\n");
  repo("quenby/marrowvale", commit, "data/big.bin", noise);
  a.build();
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scFail);
  EXPECT_TRUE(reason().starts_with("The disk is full: " + root + "/marrowvale/")) << reason();
  // The archive says what its files hold: up to a megabyte could not be written.
  EXPECT_TRUE(
      RE2::PartialMatch(reason(), R"(, and at least (0\.[5-9]|1\.[01]) MB more are needed\.)"))
      << reason();
  EXPECT_EQ(reason().find("internet"), std::string::npos) << reason();
  EXPECT_FALSE(os::fileExists(root + "/marrowvale/ran"));
}

TEST_F(BuildTest, TheSourcesDownloadSideBySideAndFillTheirFoldersInTheirOrder) {
  // Each archive is answered only once all three are asked for: one after another, the first
  // would wait in vain and fail.
  std::mutex mu;
  std::condition_variable cv;
  int asked = 0;
  auto together = [&](codehost::Handler inner) -> codehost::Handler {
    return [&, inner](const codehost::Request& r, codehost::Conn& c) {
      std::unique_lock l(mu);
      asked++;
      cv.notify_all();
      if (!cv.wait_for(l, 10s, [&] { return asked >= 3; })) {
        l.unlock();
        return codehost::status(404, "Not Found")(r, c);
      }
      l.unlock();
      inner(r, c);
    };
  };
  setup("printf 'echo play\\n' > Marrow.sh\n");
  // The second source's folder lies inside the first's, and both hold the same file.
  repo("quenby/marrowvale", commit, "shared/both.txt", "from the game\n");
  repo("quenby/overlay", "v2", "both.txt", "from the overlay\n");
  repo("quenby/overlay", "v2", "only.txt", "overlay\n");
  a.m.Sources = {{"quenby/overlay", "v2", "marrowvale/shared"},
                 {"quenby/brasken-tools", "main", "brasken-tools"}};
  auto zipOf = [&](const std::string& name, const std::string& ref) {
    return codehost::zipBytes(
        codehost::folderEntries(tmp.path() + "/host/quenby/" + name + "/" + ref, name + "-" + ref));
  };
  host.route("/quenby/marrowvale/archive/" + commit + ".zip",
             together(codehost::trickle(zipOf("marrowvale", commit), 4096, 5ms)));
  host.route("/quenby/overlay/archive/v2.zip", together(codehost::body(zipOf("overlay", "v2"))));
  host.route("/quenby/brasken-tools/archive/main.zip",
             together(codehost::body(zipOf("brasken-tools", "main"))));
  a.build();
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scDone) << reason() << text::joinText(lines(), "\n");
  EXPECT_EQ(asked, 3);
  // The overlay came first but fills its folder after the game's, as the order says.
  EXPECT_EQ(slurp(tmp.path() + "/root/marrowvale/shared/both.txt"), "from the overlay\n");
  EXPECT_EQ(slurp(tmp.path() + "/root/marrowvale/shared/only.txt"), "overlay\n");
  EXPECT_EQ(slurp(tmp.path() + "/root/brasken-tools/tools.txt"), "the shared tools\n");
  std::vector<std::string> l = lines();
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(l[0], "Downloading quenby/marrowvale (" + commit + ")");
  EXPECT_EQ(l[1], "Downloading quenby/overlay (v2)");
  EXPECT_EQ(l[2], "Downloading quenby/brasken-tools (main)");
  // Nothing waits beside the folders any more.
  for (const char* in : {"/root", "/root/marrowvale"})
    for (const auto& e : std::filesystem::directory_iterator(tmp.path() + in))
      EXPECT_FALSE(e.path().filename().string().ends_with(".unpacking")) << e.path();
}

TEST_F(BuildTest, NothingStartsWithoutTheGame) {
  a.st.Game = tmp.path() + "/nowhere";
  a.msg = "kept";
  a.build();
  EXPECT_EQ(a.scr(), scStart);
  EXPECT_EQ(a.msg, "kept");
  EXPECT_EQ(a.session.serial(), 0);
  EXPECT_FALSE(os::isDir(tmp.path() + "/root/logs"));
}

TEST_F(BuildTest, CancelDuringTheSetupKillsTheTree) {
  setup(
      "echo started\n(trap '' TERM; sleep 300) &\nsetsid sh -c 'echo $$ > grandchild; sleep 300' "
      "&\nsleep 300\n");
  a.build();
  for (int i = 0; i < 500 && lines().size() < 6; i++) std::this_thread::sleep_for(10ms);
  std::string gc = a.repoDir() + "/grandchild";
  for (int i = 0; i < 300 && slurp(gc).empty(); i++) std::this_thread::sleep_for(10ms);
  int grandchild = std::atoi(slurp(gc).c_str());
  ASSERT_GT(grandchild, 0);
  a.cancel();
  EXPECT_EQ(a.scr(), scStart);
  EXPECT_EQ(a.msg, "Stopped. Build again to carry on: finished steps are kept.");
  ASSERT_TRUE(runToEnd(10s));
  a.Update();
  EXPECT_EQ(a.scr(), scStart);  // a cancelled build stays on the start screen
  EXPECT_FALSE(running(grandchild)) << "a grandchild in its own session survived";
  EXPECT_TRUE(RE2::PartialMatch(slurp(a.logPath), "\n== exit code -2 after \\d+s\n$"));
  EXPECT_NE(diagnostics().find("setup exit -2: The setup ended with exit code -2."),
            std::string::npos)
      << diagnostics();
}

TEST_F(BuildTest, CancelBreaksOffADownloadAndStartsNothingMore) {
  setup("touch ran\n");
  // The game's archive trickles in: 40 MB at 64 KiB every 50 ms would take half a minute.
  std::string big = codehost::zipBytes({{"marrowvale-x/big.bin", std::string(40'000'000, 'x'),
                                         codehost::ZipEntry::File, 0644, true, true}});
  host.route("/quenby/marrowvale/archive/" + commit + ".zip", codehost::trickle(big, 65536, 50ms));
  // The other source, downloading beside it, as slow.
  host.route(
      "/quenby/brasken-tools/archive/main.zip",
      codehost::trickle(codehost::zipBytes({{"tools-main/big.bin", std::string(40'000'000, 'y'),
                                             codehost::ZipEntry::File, 0644, true, true}}),
                        65536, 50ms));
  a.build();
  for (int i = 0; i < 300; i++) {
    auto l = lines();
    if (l.size() >= 2 && RE2::FullMatch(l.back(), R"(  \d+\.\d MB)")) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(RE2::FullMatch(lines().back(), R"(  \d+\.\d MB)"))
      << "the download shows what arrived";
  cancelSettles();
  if (HasFatalFailure()) return;
  // Both downloads stopped, and nothing of either reached its folder or waits beside it.
  EXPECT_FALSE(os::fileExists(tmp.path() + "/root/brasken-tools/big.bin"));
  EXPECT_FALSE(os::fileExists(a.repoDir() + "/big.bin"));
  for (const auto& e : std::filesystem::directory_iterator(tmp.path() + "/root"))
    EXPECT_FALSE(e.path().filename().string().ends_with(".unpacking")) << e.path();
  std::string log = slurp(a.logPath);
  EXPECT_EQ(log.find("MB"), std::string::npos) << "the progress line stays off the log";
  EXPECT_TRUE(RE2::PartialMatch(log, "\n== exit code -2 after \\d+s\n$")) << log;
  // A cancel is no download failure: no error text, no word of the internet connection.
  EXPECT_EQ(log.find("cancelled"), std::string::npos) << log;
  EXPECT_NE(diagnostics().find("setup exit -2: The setup ended with exit code -2. (its output:"),
            std::string::npos)
      << diagnostics();
}

TEST_F(BuildTest, ACancelReachesASourceInItsTurnToFillItsFolder) {
  // The game's kept archive no longer reads: in its turn it goes, and the archive is asked for
  // again, from a host that never answers.
  setup("touch ran\n");
  tmp.write("cache/brasken-launcher/archives/quenby@marrowvale@" + commit + ".zip", "not a zip");
  host.route("/quenby/marrowvale/archive/" + commit + ".zip", codehost::stall());
  a.build();
  for (int i = 0; i < 500 && host.requests().size() < 2; i++) std::this_thread::sleep_for(10ms);
  cancelSettles();
  if (HasFatalFailure()) return;
}

TEST_F(BuildTest, ADownloadThatDiesHalfWayGoesOnWhereItStopped) {
  setup("printf 'echo play\\n' > 'Marrow Vale.sh'\n");
  std::string noise(2'000'000, '\0');
  uint32_t x = 7;
  for (char& ch : noise) ch = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  repo("quenby/marrowvale", commit, "data.bin", noise);
  std::string zip = codehost::zipBytes(codehost::folderEntries(
      tmp.path() + "/host/quenby/marrowvale/" + commit, "marrowvale-" + commit));
  const std::string archive = "/quenby/marrowvale/archive/" + commit + ".zip";
  host.route(archive, codehost::sequence({codehost::ranged(zip, "\"c1\"", zip.size() / 2),
                                          codehost::ranged(zip, "\"c1\"")}));
  std::string wait = text::strf("Connection lost at %.1f MB; trying again in 1 s (2 of 8)",
                                (zip.size() / 2) / 1e6);
  // The build has two sources: the wait's line names its own; the hint keeps room for why.
  std::string waitLine = "  quenby/marrowvale: " + wait;
  a.build();
  // During the wait the screen tells of it where the hint is.
  std::string told;
  for (int i = 0; i < 300 && told.empty(); i++) {
    told = progress().notice;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(told, wait);
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scDone) << reason();
  EXPECT_EQ(progress().notice, "");
  EXPECT_EQ(slurp(a.repoDir() + "/data.bin"), noise);
  std::vector<std::string> asked;
  for (const auto& r : host.received())
    if (r.path == archive) asked.push_back(r.header("Range"));
  EXPECT_EQ(asked, (std::vector<std::string>{"", text::strf("bytes=%zu-", zip.size() / 2)}));
  // The wait is a line of the output and of the log.
  std::vector<std::string> l = lines();
  EXPECT_NE(std::find(l.begin(), l.end(), waitLine), l.end());
  EXPECT_NE(slurp(a.logPath).find(waitLine + "\n"), std::string::npos) << slurp(a.logPath);
}

namespace {

// Keys as the window hands them to the next tick.
void press(App& a, std::vector<window::KeyPress> keys) {
  window::input().keys = std::move(keys);
  a.Update();
}
window::KeyPress typed(std::string t) { return {window::keyText, false, false, std::move(t)}; }
window::KeyPress key(window::Key k) { return {k, false, false, {}}; }

}  // namespace

TEST_F(BuildTest, ASetupThatAsksIsAnsweredFromTheKeyboard) {
  setup(
      "printf 'Overwrite the old build? [y/N] '\nread answer\n[ \"$answer\" = y ] || exit 3\n"
      "printf 'echo play\\n' > 'Marrow Vale.sh'\n");
  a.build();
  const std::string q = "Overwrite the old build? [y/N] ";
  // The question is in the log within half a second of showing, with nothing after it.
  std::optional<std::chrono::steady_clock::time_point> shown, logged;
  for (int i = 0; i < 500 && !(progress().asking && logged); i++) {
    auto now = std::chrono::steady_clock::now();
    if (!shown && !lines().empty() && lines().back() == q) shown = now;
    if (shown && !logged && slurp(a.logPath).ends_with(q)) logged = now;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(shown && logged);
  EXPECT_LT(*logged - *shown, 500ms);
  Progress g = progress();
  ASSERT_TRUE(g.asking);
  EXPECT_EQ(g.question, q);
  // Esc and Tab drive the launcher, never the setup; "y" and Enter answer it.
  press(a, {key(window::keyEscape), key(window::keyTab), typed("y"), key(window::keyEnter)});
  EXPECT_EQ(a.scr(), scWork) << "Esc never cancels";
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scDone) << reason();
  EXPECT_EQ(a.launchers, std::vector<std::string>{a.repoDir() + "/Marrow Vale.sh"});
  EXPECT_NE(slurp(a.logPath).find(q + "y\n"), std::string::npos) << "the echo is logged";
}

TEST_F(BuildTest, APasswordShowsAsDotsAndIsNeverKept) {
  setup(
      "stty -echo\nprintf 'Password: '\nread pw\nstty echo\necho\n"
      "[ \"$pw\" = 'sécret' ] || exit 3\nprintf 'echo play\\n' > 'Marrow Vale.sh'\n");
  a.build();
  for (int i = 0; i < 500 && !progress().asking; i++) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(progress().asking);
  press(a, {typed("s"), typed("\xc3\xa9"), typed("x"), key(window::keyBackspace), typed("c"),
            typed("r"), typed("e"), typed("t")});
  Progress g = progress();
  EXPECT_EQ(g.question, "Password: \u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_EQ(g.lines.back(), "Password: \u2022\u2022\u2022\u2022\u2022\u2022");
  press(a, {key(window::keyEnter)});
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scDone) << reason();
  for (const auto& l : lines()) EXPECT_EQ(l.find("cret"), std::string::npos) << l;
  EXPECT_EQ(slurp(a.logPath).find("cret"), std::string::npos);
  EXPECT_EQ(slurp(a.logPath).find("\u2022"), std::string::npos) << "the dots are the screen's";
}

TEST_F(BuildTest, WorkThatPrintsNothingIsNoQuestion) {
  // A progress line without a line feed, then a long silent step, as a build tool prints it;
  // and a line that ends the output before the same silence.
  setup(
      "echo 'first line'\nprintf '[12/60] Building CXX object engine.o'\nsleep 4\n"
      "printf 'echo play\\n' > 'Marrow Vale.sh'\n");
  a.build();
  bool everAsking = false;
  std::optional<std::chrono::steady_clock::time_point> shown, logged;
  while (a.session.running()) {
    a.Update();
    everAsking = everAsking || progress().asking;
    auto now = std::chrono::steady_clock::now();
    auto l = lines();
    if (!shown && std::find(l.begin(), l.end(), "first line") != l.end()) shown = now;
    if (!logged && slurp(a.logPath).find("first line\n") != std::string::npos) logged = now;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(everAsking);
  // The line is on the disk within half a second, although nothing follows it for seconds.
  ASSERT_TRUE(shown && logged);
  EXPECT_LT(*logged - *shown, 500ms);
  a.Update();
  EXPECT_EQ(a.scr(), scDone) << reason();
}

TEST_F(BuildTest, ANewBuildWaitsForTheCancelledOneToEnd) {
  setup("echo one\nsleep 1\necho '[1/1] Second build'\nprintf 'x' > Marrow.sh\n");
  std::string slow = codehost::zipBytes(
      {{"t/x.bin", std::string(8'000'000, 'x'), codehost::ZipEntry::File, 0644, true, true}});
  host.route("/quenby/brasken-tools/archive/main.zip", codehost::trickle(slow, 65536, 20ms));
  a.build();
  int64_t first = a.session.serial();
  std::this_thread::sleep_for(200ms);
  a.cancel();
  host.route("/quenby/brasken-tools/archive/main.zip",
             codehost::body(codehost::zipBytes({{"t/tools.txt", "t"}})));
  a.build();
  if (a.session.serial() == first) {
    // The first task was still stopping: the new build starts on the tick after it ended.
    EXPECT_EQ(a.scr(), scStart);
    EXPECT_EQ(a.msg, "Waiting for the last build to stop\u2026");
    for (int i = 0; i < 500 && a.session.serial() == first; i++) {
      window::input() = window::Input{};
      a.Update();
      std::this_thread::sleep_for(10ms);
    }
  }
  ASSERT_EQ(a.session.serial(), first + 1);
  EXPECT_EQ(a.scr(), scWork);
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scDone);
  EXPECT_EQ(progress().stepText, "Second build");
}

TEST_F(BuildTest, TheBuildFlagRunsARealBuild) {
  setup("echo '[1/1] All of it'\nprintf 'echo hi\\n' > Marrow.sh\n");
  a.save();  // the game folder the executable will find
  Xvfb x;
  ASSERT_TRUE(x.ok());
  Child launcher({E2E_LAUNCHER, "-build"},
                 launcherEnv(x.display(), {{"SDL_RENDER_DRIVER", "software"}}));
  std::string logs = tmp.path() + "/root/logs";
  bool done = false;
  for (int i = 0; i < 600 && !done; i++) {
    std::this_thread::sleep_for(50ms);
    done = diagnostics().find("setup exit 0: ") != std::string::npos;
  }
  EXPECT_TRUE(done) << diagnostics();
  // The end of the build reaches the frame loop's next tick, which records the build.
  state saved;
  for (int i = 0; i < 200 && saved.Built.empty(); i++) {
    std::this_thread::sleep_for(50ms);
    (void)game::decodeState(slurp(tmp.path() + "/config/brasken-launcher/marrowvale.json"), saved);
  }
  EXPECT_EQ(saved.Built, commit);
  launcher.signal(SIGTERM);
  EXPECT_EQ(launcher.wait(10), 0) << launcher.err();
  EXPECT_TRUE(os::fileExists(tmp.path() + "/root/marrowvale/Marrow.sh"));
}

TEST_F(BuildTest, ClosingTheWindowMidBuildLeavesTheLogWhole) {
  // The last words come just before the close, inside the writer's quarter second; the log
  // holds them and the cancelled build's exit line once the launcher has ended.
  setup("echo '[1/1] All of it'\necho 'last words'\ntouch '" + tmp.path() + "/said'\nsleep 60\n");
  a.save();
  Xvfb x;
  ASSERT_TRUE(x.ok());
  Child launcher({E2E_LAUNCHER, "-build"},
                 launcherEnv(x.display(), {{"SDL_RENDER_DRIVER", "software"}}));
  bool said = false;
  for (int i = 0; i < 600 && !said; i++) {
    std::this_thread::sleep_for(10ms);
    said = os::fileExists(tmp.path() + "/said");
  }
  ASSERT_TRUE(said) << diagnostics();
  launcher.signal(SIGTERM);
  EXPECT_EQ(launcher.wait(20), 0) << launcher.err();
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path() + "/root/logs"))
    if (e.path().extension() == ".log") log = slurp(e.path().string());
  EXPECT_TRUE(RE2::PartialMatch(log, "last words\r?\n(.|\n)*== exit code -2 after \\d+s\n$"))
      << log;
}

TEST_F(BuildTest, AQuestionIsAnsweredInTheRealWindowWithoutAClick) {
  setup(
      "printf 'Overwrite the old build? [y/N] '\nread answer\n[ \"$answer\" = y ] || exit 3\n"
      "echo '[1/1] All of it'\nprintf 'echo hi\\n' > Marrow.sh\n");
  a.save();
  Xvfb x;
  ASSERT_TRUE(x.ok());
  Child launcher({E2E_LAUNCHER, "-build"},
                 launcherEnv(x.display(), {{"SDL_RENDER_DRIVER", "software"}}));
  X11Window w(x.display(), "brasken");
  ASSERT_TRUE(w.ok());
  std::string logs = tmp.path() + "/root/logs";
  bool asked = false;
  for (int i = 0; i < 200 && !asked; i++) {
    std::this_thread::sleep_for(50ms);
    for (const auto& e : std::filesystem::directory_iterator(logs))
      if (e.path().extension() == ".log")
        asked = asked || slurp(e.path().string()).ends_with("Overwrite the old build? [y/N] ");
  }
  ASSERT_TRUE(asked);
  if (const char* dir = std::getenv("BRASKEN_TEST_PICTURES")) {
    std::this_thread::sleep_for(500ms);
    cairo_surface_write_to_png(w.picture().get(), (std::string(dir) + "/question.png").c_str());
  }
  // A user who tabbed to Cancel, then types the answer and Enter: the typing takes the focus
  // off the button, so Enter answers and nothing is cancelled.
  const Colour bg = ui::rgb(0x10131a), accent = ui::rgb(0x3c9a2e);
  w.keys({"Tab", "Tab"});
  EXPECT_EQ(w.shows({{{703, 538}, accent}}), "") << "Cancel shows the focus";
  w.type("y");
  EXPECT_EQ(w.shows({{{703, 538}, bg}}), "") << "the focus left Cancel";
  w.keys({"Return"});
  state saved;
  for (int i = 0; i < 200 && saved.Built.empty(); i++) {
    std::this_thread::sleep_for(50ms);
    (void)game::decodeState(slurp(tmp.path() + "/config/brasken-launcher/marrowvale.json"), saved);
  }
  EXPECT_EQ(saved.Built, commit) << diagnostics();
  EXPECT_TRUE(os::fileExists(tmp.path() + "/root/marrowvale/Marrow.sh"));
  launcher.signal(SIGTERM);
  EXPECT_EQ(launcher.wait(10), 0) << launcher.err();
}

TEST_F(BuildTest, KeysChooseAndBuildAndNeverCancel) {
  setup("sleep 2\necho '[1/1] All of it'\nprintf 'echo hi\\n' > Marrow.sh\n");
  a.save();
  Xvfb x;
  ASSERT_TRUE(x.ok());
  Child launcher({E2E_LAUNCHER}, launcherEnv(x.display()));
  X11Window w(x.display(), "brasken");
  ASSERT_TRUE(w.ok());
  const Colour bg = ui::rgb(0x10131a), panel = ui::rgb(0x1a1f2b), edge = ui::rgb(0x2a3142),
               accent = ui::rgb(0x3c9a2e);

  // No ring before a key; three Tabs reach the main button and ring it.
  EXPECT_EQ(w.shows({{{640, 482}, accent}, {{633, 505}, bg}}), "");
  w.keys({"Tab", "Tab", "Tab"});
  EXPECT_EQ(w.shows({{{633, 505}, accent}}), "");
  // Enter opens the choices; Esc goes back; Enter with nothing focused is the main button.
  w.keys({"Return"});
  EXPECT_EQ(w.shows({{{40, 300}, bg}, {{38, 208}, panel}, {{61, 198}, edge}}), "");
  w.keys({"Escape"});
  EXPECT_EQ(w.shows({{{40, 300}, panel}, {{640, 482}, accent}}), "");
  w.keys({"Return"});
  EXPECT_EQ(w.shows({{{38, 208}, panel}, {{61, 198}, edge}}), "");
  // Space ticks the focused card; four more Tabs reach Build 1.
  w.keys({"Tab", "space"});
  EXPECT_EQ(w.shows({{{61, 198}, accent}}), "");
  w.keys({"Tab", "Tab", "Tab", "Tab", "Return"});
  // The build runs: Enter, Esc and Space, held or not, do not cancel it.
  bool started = false;
  for (int i = 0; i < 100 && !started; i++) {
    std::this_thread::sleep_for(50ms);
    started = os::fileExists(tmp.path() + "/root/marrowvale/setup.sh");
  }
  ASSERT_TRUE(started);
  w.keys({"Return", "Escape", "space", "Return", "Escape"});
  state saved;
  for (int i = 0; i < 300 && saved.Built.empty(); i++) {
    std::this_thread::sleep_for(50ms);
    (void)game::decodeState(slurp(tmp.path() + "/config/brasken-launcher/marrowvale.json"), saved);
  }
  EXPECT_EQ(saved.Built, commit) << diagnostics();
  EXPECT_EQ(saved.Picked, (std::optional<std::vector<std::string>>{{"web"}}));
  launcher.signal(SIGTERM);
  EXPECT_EQ(launcher.wait(10), 0) << launcher.err();
}

TEST_F(BuildTest, ANewerReleaseShowsInTheHeaderAndOpensItsPage) {
  tmp.write("host/repos/quenby/marrowvale/releases.json",
            R"([{"tag_name": "v0.9.0-rc1", "draft": true, "html_url": "http://127.0.0.1/draft"},
                {"tag_name": "v0.8.0", "draft": false, "html_url": "http://127.0.0.1/releases/v0.8.0"}])");
  // The system's opener, played by a stand-in that notes what it was given.
  std::string opened = tmp.path() + "/opened";
  std::string opener = tmp.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" > \"" + opened + "\"\n");
  chmod(opener.c_str(), 0755);
  Xvfb x;
  ASSERT_TRUE(x.ok());
  Child launcher({E2E_LAUNCHER},
                 launcherEnv(x.display(), {{"PATH", tmp.path() + "/bin:" + os::getEnv("PATH")}}));
  X11Window w(x.display(), "brasken");
  ASSERT_TRUE(w.ok());
  // The ordinary button right-aligned to 864 in the header, 30 high from y 50.
  const Colour edge = ui::rgb(0x2a3142), band = ui::rgb(0x0b0e14);
  EXPECT_EQ(w.shows({{{860, 56}, edge}, {{860, 46}, band}}), "");
  auto reqs = host.requests();
  EXPECT_NE(std::find(reqs.begin(), reqs.end(), "/repos/quenby/marrowvale/releases?per_page=5"),
            reqs.end());
  w.click(840, 65);
  for (int i = 0; i < 100 && !os::fileExists(opened); i++) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(slurp(opened), "http://127.0.0.1/releases/v0.8.0\n");
  launcher.signal(SIGTERM);
  EXPECT_EQ(launcher.wait(10), 0) << launcher.err();
}

TEST_F(BuildTest, OneBuildOfAGameAtATime) {
  // The second launcher (another window, or a -build run) shares the game and the build root.
  setup(
      "echo started > started\nsleep 1\n(sleep 5 > /dev/null 2>&1 < /dev/null &)\nprintf 'x' > "
      "Marrow.sh\n");
  a.build();
  ASSERT_EQ(a.scr(), scWork);
  App other;
  other.load(*game::loadManifest(embeddedManifest));
  other.st = a.st;
  other.build();
  EXPECT_EQ(other.scr(), scStart);
  EXPECT_EQ(other.msg,
            "Another installer is building this game. Build again once it has finished.");
  EXPECT_EQ(other.session.serial(), 0);
  ASSERT_TRUE(runToEnd());
  a.Update();
  EXPECT_EQ(a.scr(), scDone);
  // Released when the build ends, although a process the setup left behind still runs.
  other.build();
  EXPECT_EQ(other.scr(), scWork);
  ASSERT_EQ(other.session.serial(), 1);
  for (int i = 0; i < 3000 && other.session.running(); i++) {
    window::input() = window::Input{};
    other.Update();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(other.session.running());
}

TEST_F(BuildTest, ARefusedBuildSaysWhetherTheOtherOneIsStopping) {
  // The lock's note tells a launcher that ended mid-build, whose setup is being stopped, from
  // one that builds.
  struct {
    const char* note;
    const char* msg;
  } cases[] = {
      {"stopping\n", "The last build of this game is still stopping. Build again in a moment."},
      {"building\n", "Another installer is building this game. Build again once it has finished."},
  };
  for (const auto& c : cases) {
    auto lock = builds::lockBuild(a.st.Root, a.m.name());
    ASSERT_TRUE(lock);
    ASSERT_TRUE((*lock)->note(c.note));
    a.msg.clear();
    a.build();
    EXPECT_EQ(a.msg, c.msg);
    EXPECT_EQ(a.session.serial(), 0);
  }
}

}  // namespace brasken
