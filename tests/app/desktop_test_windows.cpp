// Launchers and playing on Windows, with real files and real child processes: ".cmd", ".bat"
// and ".lnk" launchers, started by cmd's "start" in their own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "platform/win.h"
#include "testutil.h"

#include <objbase.h>
#include <shlobj.h>

namespace brasken {

namespace {

using namespace std::chrono_literals;

class DesktopWindows : public ::testing::Test {
 protected:
  TempDir tmp;
  ScopedEnv env{
      {{homeVar, os::join({tmp.path(), "home"})}, {configVar, os::join({tmp.path(), "config"})}}};
  App a;

  void SetUp() override {
    a.m.Repo = "quenby/marrowvale";
    a.m.Play = "[Mm]arrow*";
    a.st.Root = os::join({tmp.path(), "root"});
  }
};

}  // namespace

TEST_F(DesktopWindows, FindLaunchersTakesTheWindowsSet) {
  for (const char* f : {"Marrow.cmd", "marrow (brasken).bat", "Marrow Map.LNK", "Marrow.sh",
                        "Marrow.exe", "Marrow.command", "Other.cmd", "Marrowdir.d/x.cmd"})
    tmp.write(std::string("root/marrowvale/") + f);
  a.findLaunchers();
  std::string d = os::join({tmp.path(), "root", "marrowvale"}) + "\\";
  EXPECT_EQ(a.launchers, (std::vector<std::string>{d + "Marrow Map.LNK", d + "Marrow.cmd",
                                                   d + "marrow (brasken).bat"}));
  // Nothing outside the build folder, with either separator.
  tmp.write("root/Outside.cmd");
  for (const char* play : {"..\\*.cmd", "../*.cmd", "Marrowdir.d\\..\\..\\*.cmd"}) {
    a.m.Play = play;
    a.findLaunchers();
    EXPECT_TRUE(a.launchers.empty()) << play;
  }
}

TEST_F(DesktopWindows, PlayStartsTheLauncherInItsFolder) {
  // A folder with blanks and letters outside ASCII; the launcher notes where it ran and that
  // it inherited the marker. cmd writes in the console's code page: only the folder's ASCII
  // start is compared.
  std::string launcher =
      tmp.write("root/marrowvale/run dir \xc3\xa9t\xc3\xa9/Marrow (brasken).cmd",
                "@>started.txt cd\r\n@>>started.txt echo %BRASKEN_LAUNCHER%\r\n");
  os::setEnv("BRASKEN_LAUNCHER", "1");
  a.play(launcher);
  EXPECT_EQ(a.msg, "");
  std::string dir = os::dirOf(launcher), marker = os::join({dir, "started.txt"});
  for (int i = 0; i < 600 && !slurp(marker).ends_with("\r\n1\r\n"); i++)
    std::this_thread::sleep_for(50ms);
  std::string noted = slurp(marker);
  EXPECT_TRUE(noted.starts_with(os::join({tmp.path(), "root", "marrowvale", "run dir "}))) << noted;
  EXPECT_TRUE(noted.ends_with("\r\n1\r\n")) << noted;

  a.play(os::join({tmp.path(), "gone", "Marrow.cmd"}));
  EXPECT_EQ(a.msg.rfind("Could not start it: ", 0), 0u) << a.msg;
}

TEST_F(DesktopWindows, ShortcutsOnTheDesktop) {
  // Made by the shell's link object and read back through it: the target, its folder, its icon.
  std::string launcher =
      tmp.write("root/marrowvale/run d\xc3\xafr/Marrow t\xc3\xabst \xe6\xb8\xb8 " +
                    std::to_string(GetCurrentProcessId()) + ".cmd",
                "@echo\r\n");
  a.launchers = {launcher};
  auto t0 = std::chrono::steady_clock::now();
  a.desktop();
  auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(a.msg, "The shortcuts are on your desktop.");
  std::printf("shortcut made in %.1f ms\n",
              std::chrono::duration<double, std::milli>(took).count());
  PWSTR desk = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &desk)));
  std::string lnk = os::join(
      {os::narrow(desk), os::baseOf(launcher).substr(0, os::baseOf(launcher).size() - 4) + ".lnk"});
  CoTaskMemFree(desk);
  ASSERT_TRUE(os::fileExists(lnk)) << lnk;

  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, reinterpret_cast<void**>(&link))));
  ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
  ASSERT_TRUE(SUCCEEDED(file->Load(os::widen(lnk).c_str(), STGM_READ)));
  // The shell keeps the target as an item list, whose path is the whole Unicode one (Wine's
  // GetPath gives the path of the system's code page).
  wchar_t buf[MAX_PATH] = {};
  PIDLIST_ABSOLUTE item = nullptr;
  ASSERT_TRUE(SUCCEEDED(link->GetIDList(&item)));
  ASSERT_TRUE(SHGetPathFromIDListW(item, buf));
  CoTaskMemFree(item);
  std::string want = launcher;
  std::replace(want.begin(), want.end(), '/', '\\');
  EXPECT_EQ(os::narrow(buf), want);
  ASSERT_TRUE(SUCCEEDED(link->GetWorkingDirectory(buf, MAX_PATH)));
  EXPECT_EQ(os::narrow(buf), os::dirOf(want));
  int icon = -1;
  ASSERT_TRUE(SUCCEEDED(link->GetIconLocation(buf, MAX_PATH, &icon)));
  EXPECT_EQ(os::narrow(buf), want);
  file->Release();
  link->Release();
  CoUninitialize();
  os::removeFile(lnk);
}

}  // namespace brasken
