// Launchers and playing on Windows, with real files and real child processes: ".cmd", ".bat"
// and ".lnk" launchers, started by cmd's "start" in their own folder.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "platform/win.h"
#include "testutil.h"

#include <shlobj.h>

namespace {

using namespace std::chrono_literals;

class DesktopWindows : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv env{{{homeVar, join({tmp.path(), "home"})}, {configVar, join({tmp.path(), "config"})}}};
  App a;

  void SetUp() override {
    a.m.Repo = "quenby/marrowvale";
    a.m.Play = "[Mm]arrow*";
    a.st.Root = join({tmp.path(), "root"});
  }
};

}  // namespace

TEST_F(DesktopWindows, FindLaunchersTakesTheWindowsSet) {
  for (const char* f : {"Marrow.cmd", "marrow (brasken).bat", "Marrow Map.LNK", "Marrow.sh",
                        "Marrow.exe", "Marrow.command", "Other.cmd", "Marrowdir.d/x.cmd"})
    tmp.write(std::string("root/marrowvale/") + f);
  a.findLaunchers();
  std::string d = join({tmp.path(), "root", "marrowvale"}) + "\\";
  EXPECT_EQ(a.launchers, (std::vector<std::string>{d + "Marrow Map.LNK", d + "Marrow.cmd",
                                                   d + "marrow (brasken).bat"}));
}

TEST_F(DesktopWindows, PlayStartsTheLauncherInItsFolder) {
  // A folder with blanks and letters outside ASCII; the launcher notes where it ran and that
  // it inherited the marker. cmd writes in the console's code page: only the folder's ASCII
  // start is compared.
  std::string launcher =
      tmp.write("root/marrowvale/run dir \xc3\xa9t\xc3\xa9/Marrow (brasken).cmd",
                "@>started.txt cd\r\n@>>started.txt echo %BRASKEN_LAUNCHER%\r\n");
  setEnv("BRASKEN_LAUNCHER", "1");
  a.play(launcher);
  EXPECT_EQ(a.msg, "");
  std::string dir = dirOf(launcher), marker = join({dir, "started.txt"});
  for (int i = 0; i < 600 && !slurp(marker).ends_with("\r\n1\r\n"); i++)
    std::this_thread::sleep_for(50ms);
  std::string noted = slurp(marker);
  EXPECT_TRUE(noted.starts_with(join({tmp.path(), "root", "marrowvale", "run dir "}))) << noted;
  EXPECT_TRUE(noted.ends_with("\r\n1\r\n")) << noted;

  a.play(join({tmp.path(), "gone", "Marrow.cmd"}));
  EXPECT_EQ(a.msg.rfind("Could not start it: ", 0), 0u) << a.msg;
}

TEST_F(DesktopWindows, ShortcutsOnTheDesktop) {
  // A PowerShell script makes them; Wine's PowerShell is a stub that runs no script.
  if (underWine())
    GTEST_SKIP() << "skipped under Wine: shortcuts are made by PowerShell, which Wine only stubs";
  std::string launcher = tmp.write(
      "root/marrowvale/Marrow test " + std::to_string(GetCurrentProcessId()) + ".cmd", "@echo\r\n");
  a.launchers = {launcher};
  a.desktop();
  EXPECT_EQ(a.msg, "The shortcuts are on your desktop.");
  PWSTR desk = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desk)));
  std::string lnk =
      join({narrow(desk), baseOf(launcher).substr(0, baseOf(launcher).size() - 4) + ".lnk"});
  CoTaskMemFree(desk);
  EXPECT_TRUE(fileExists(lnk)) << lnk;
  removeFile(lnk);
}
