// Launchers, shortcuts, opening and the folder dialog on systems other than Windows, with real
// files and real child processes; stand-in programs first on the search path play the system's
// tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app.h"
#include "base/text.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "testutil.h"

namespace brasken {

namespace {

using namespace std::chrono_literals;

// A fake home with a folder of stand-in programs first on the search path.
class DesktopTest : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv env{{{"HOME", tmp.path() + "/home"},
                 {"XDG_CONFIG_HOME", tmp.path() + "/config"},
                 {"XDG_CACHE_HOME", tmp.path() + "/cache"},
                 {"PATH", tmp.path() + "/bin:/usr/bin:/bin"}}};
  App a;

  void SetUp() override {
    tmp.mkdir("home");
    a.m.Repo = "quenby/marrowvale";
    a.m.Play = "[Mm]arrow*";
    a.m.Game.Name = "Marrow Vale";
    a.m.Game.Files = {"game.dat"};
    a.st.Root = tmp.path() + "/root";
  }
  // A stand-in program: a shell script under bin/.
  void tool(const std::string& name, const std::string& script) {
    std::string p = tmp.write("bin/" + name, "#!/bin/sh\n" + script);
    chmod(p.c_str(), 0755);
  }
  bool waitFor(const std::string& path) {
    for (int i = 0; i < 300; i++) {
      if (os::fileExists(path)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  // Runs ticks until the queue has been worked off once something arrived.
  void pump(std::chrono::milliseconds d = 1500ms) {
    auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      window::input() = window::Input{};
      a.Update();
      std::this_thread::sleep_for(10ms);
    }
  }
};

}  // namespace

TEST_F(DesktopTest, FindLaunchers) {
  for (const char* f : {"Marrow.sh", "marrow (brasken).sh", "Marrow.cmd", "Marrow.txt", "Marrow.SH",
                        "Marrow.command", "Marrowdir.d/x", "Other.sh", "MARROW.sh"})
    tmp.write(std::string("root/marrowvale/") + f);
  a.findLaunchers();
  std::string d = tmp.path() + "/root/marrowvale/";
  // Extensions compare without case, the pattern with it; byte order puts capitals first.
  EXPECT_EQ(a.launchers, (std::vector<std::string>{d + "Marrow.SH", d + "Marrow.command",
                                                   d + "Marrow.sh", d + "marrow (brasken).sh"}));
  a.m.Play = "[Mm";
  a.findLaunchers();
  EXPECT_TRUE(a.launchers.empty());
  // Only what lies in the build folder: a pattern that climbs out finds nothing there.
  tmp.write("root/Outside.sh");
  tmp.write("root/marrowvale/sub/In.sh");
  struct {
    std::string play;
    std::vector<std::string> want;
  } climbs[] = {
      {"../*.sh", {}},        {"../marrowvale/Marrow.sh", {d + "Marrow.sh"}},
      {"sub/../../*.sh", {}}, {"sub/*.sh", {d + "sub/In.sh"}},
      {"/../*.sh", {}},
  };
  for (const auto& c : climbs) {
    a.m.Play = c.play;
    a.findLaunchers();
    EXPECT_EQ(a.launchers, c.want) << c.play;
  }
  a.st.Root = tmp.path() + "/missing";
  a.m.Play = "*";
  a.findLaunchers();
  EXPECT_TRUE(a.launchers.empty());
}

TEST_F(DesktopTest, PlayStartsTheLauncherInItsFolder) {
  std::string launcher = tmp.write("root/marrowvale/run dir/Marrow 'quoted' $HOME.sh",
                                   "pwd > started; echo \"$BRASKEN_LAUNCHER\" >> started\n");
  os::setEnv("BRASKEN_LAUNCHER", "1");
  a.play(launcher);
  EXPECT_EQ(a.msg, "");
  std::string marker = tmp.path() + "/root/marrowvale/run dir/started";
  ASSERT_TRUE(waitFor(marker));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(slurp(marker), tmp.path() + "/root/marrowvale/run dir\n1\n");

  // A launcher that cannot start: /bin/sh itself missing is the only way here, so use a
  // launcher in a folder that does not exist.
  a.play(tmp.path() + "/gone/Marrow.sh");
  EXPECT_EQ(a.msg.rfind("Could not start it: ", 0), 0u) << a.msg;
}

TEST_F(DesktopTest, DesktopEntriesStartExactlyTheLauncher) {
  tool("xdg-user-dir", "echo '  " + tmp.path() + "/home/Schreibtisch  '\n");
  tmp.mkdir("home/Schreibtisch");
  std::string odd =
      tmp.write("root/marrowvale/Marrow \"$(touch pwned)\" `x` \\ 100%.sh", "touch ran-odd\n");
  std::string plain = tmp.write("root/marrowvale/Marrow (brasken).sh", "touch ran-plain\n");
  a.launchers = {odd, plain};
  a.desktop();
  EXPECT_EQ(a.msg, "The shortcuts are in your applications menu and on the desktop.");
  for (const char* folder : {"/home/.local/share/applications/", "/home/Schreibtisch/"}) {
    std::string f = tmp.path() + folder + "marrowvale-marrow-brasken.desktop";
    struct stat sb;
    ASSERT_EQ(stat(f.c_str(), &sb), 0) << f;
    EXPECT_EQ(sb.st_mode & 0777, 0755u);
    EXPECT_EQ(slurp(f), "[Desktop Entry]\nType=Application\nName=Marrow (brasken)\nExec=\"" +
                            plain + "\"\nPath=" + tmp.path() +
                            "/root/marrowvale\nTerminal=false\n");
  }
  // The odd name's entry, read back by the desktop entry rules, names exactly one program:
  // the launcher, with its quotes, dollar, backquote, backslash and percent sign intact.
  std::string f =
      tmp.path() + "/home/.local/share/applications/marrowvale-marrow-touch-pwned-x-100.desktop";
  std::string text = slurp(f);
  std::string exec = text.substr(text.find("Exec=") + 5);
  exec = exec.substr(0, exec.find('\n'));
  // String escapes first, then the quoting of the Exec key, then field codes.
  std::string unescaped;
  for (size_t i = 0; i < exec.size(); i++) {
    if (exec[i] == '\\' && i + 1 < exec.size()) {
      char n = exec[++i];
      unescaped += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    } else {
      unescaped += exec[i];
    }
  }
  ASSERT_GE(unescaped.size(), 2u);
  ASSERT_EQ(unescaped.front(), '"');
  ASSERT_EQ(unescaped.back(), '"');
  std::string arg;
  for (size_t i = 1; i + 1 < unescaped.size(); i++) {
    char c = unescaped[i];
    if (c == '\\') {
      char n = unescaped[++i];
      ASSERT_TRUE(n == '"' || n == '`' || n == '$' || n == '\\') << "stray escape of " << n;
      arg += n;
    } else {
      ASSERT_NE(c, '"') << "an unescaped quote ends the argument early";
      ASSERT_FALSE(c == '`' || c == '$') << "an unescaped " << c;
      arg += c;
    }
  }
  EXPECT_EQ(text::replaceAll(arg, "%%", "%"), odd);
}

TEST_F(DesktopTest, DesktopWithoutDesktopFolderAndWithAnUnwritableOne) {
  tool("xdg-user-dir", "echo /does/not/exist\n");
  a.launchers = {tmp.write("root/marrowvale/Marrow.sh")};
  a.desktop();
  EXPECT_EQ(a.msg, "The shortcuts are in your applications menu and on the desktop.");
  EXPECT_TRUE(
      os::fileExists(tmp.path() + "/home/.local/share/applications/marrowvale-marrow.desktop"));
  // A file where the applications folder belongs.
  std::filesystem::remove_all(tmp.path() + "/home/.local/share/applications");
  tmp.write("home/.local/share/applications", "not a folder");
  a.desktop();
  // The message names the entry's own file, not the temporary one it is written through.
  EXPECT_EQ(a.msg,
            "Could not make the shortcuts: open " + tmp.path() +
                "/home/.local/share/applications/marrowvale-marrow.desktop: Not a directory");
}

TEST_F(DesktopTest, OpenHandsTheTargetOverWithoutWaiting) {
  tool("xdg-open", "sleep 1; echo \"$1\" > \"" + tmp.path() + "/opened\"\n");
  auto t0 = std::chrono::steady_clock::now();
  desktop::open("https://example.invalid/a b?c=1&d");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  ASSERT_TRUE(waitFor(tmp.path() + "/opened"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(slurp(tmp.path() + "/opened"), "https://example.invalid/a b?c=1&d\n");
}

TEST_F(DesktopTest, FolderDialogResultsInTheOrderTheDialogsClose) {
  // The stand-in dialog answers after the delay its title names, with a trailing slash.
  tool("zenity",
       "for a; do case \"$a\" in --title=*) t=\"${a#--title=}\";; esac; done\n"
       "case \"$t\" in *before*) sleep 0.6; echo '" +
           tmp.path() +
           "/first/ ';;"
           " *build*) sleep 0.1; echo '  " +
           tmp.path() + "/root2//';; esac\n");
  tmp.write("first/game.dat");
  tmp.write("root2/marrowvale/Marrow.sh");
  a.m.Game.Name = "before";
  a.chooseGame();
  a.chooseRoot();
  pump(300ms);
  // The build root came first: its dialog closed first.
  EXPECT_EQ(a.st.Root, tmp.path() + "/root2");
  EXPECT_EQ(a.launchers.size(), 1u);
  EXPECT_EQ(a.st.Game, "");
  pump();
  EXPECT_EQ(a.st.Game, tmp.path() + "/first");
  EXPECT_EQ(a.found, "Chosen by you");
  EXPECT_EQ(a.scr(), scStart);
}

TEST_F(DesktopTest, FolderDialogRefusalsCancelAndNoDialog) {
  tool("zenity", "echo '" + tmp.path() + "/elsewhere'\n");
  tmp.mkdir("elsewhere");
  a.st.Game = "/kept";
  a.found = "Found in your Steam library";
  a.chooseGame();
  pump(500ms);
  EXPECT_EQ(a.msg, "That folder has no game.dat. Pick the one the game is installed in.");
  EXPECT_EQ(a.st.Game, "/kept");
  EXPECT_EQ(a.found, "Found in your Steam library");

  tool("zenity", "exit 1\n");  // cancelled
  a.msg.clear();
  a.chooseGame();
  pump(500ms);
  EXPECT_EQ(a.msg, "");

  // zenity cannot start: kdialog serves.
  std::filesystem::remove(tmp.path() + "/bin/zenity");
  tool("kdialog", "echo /\n");
  a.chooseRoot();
  pump(500ms);
  EXPECT_EQ(a.st.Root, "/");  // a one-byte answer stays whole

  std::filesystem::remove(tmp.path() + "/bin/kdialog");
  ScopedEnv bare{{{"PATH", tmp.path() + "/bin"}}};
  a.chooseGame();
  pump(500ms);
  EXPECT_EQ(a.msg, "No folder dialog here: install zenity or kdialog to choose a folder.");
}

}  // namespace brasken
