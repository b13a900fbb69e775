// Shared test helpers: private temporary folders, files, environment, and child processes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include <string>
#include <vector>

#include "base/handles.h"
#include "ui/palette.h"

namespace brasken {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file (making its folders) and gives its full path.
  std::string write(const std::string& rel, const std::string& content = "") const;
  std::string mkdir(const std::string& rel) const;

 private:
  std::string path_;
};

// Removes a file or a folder with its content, however long its paths; errors are ignored.
void removeTree(const std::string& path);

// Makes a symbolic link at link that points to target (a folder when dir); "" or the system's
// reason why it cannot.
std::string makeLink(const std::string& target, const std::string& link, bool dir);

// Sets environment variables for the life of the object, restoring the old values after.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const std::string, std::string>> vars);  // "" unsets
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::map<std::string, std::pair<bool, std::string>> old_;
};

// The variables that name the user's home, settings, temporary and cache folders on this
// system: HOME, XDG_CONFIG_HOME, TMPDIR and XDG_CACHE_HOME, or USERPROFILE, APPDATA, TMP and
// LOCALAPPDATA on Windows.
extern const char* const homeVar;
extern const char* const configVar;
extern const char* const tempVar;
extern const char* const cacheVar;
// Those of them that give a launcher its own home, settings and cache folders under dir.
std::map<std::string, std::string> ownFolders(const std::string& dir);

struct ProcResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
  bool timedOut = false;
};
// Runs a program to its end (killed after timeoutSec) with env changes ("" unsets).
ProcResult runProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env = {}, int timeoutSec = 30);

std::string slurp(const std::string& path);

// Whether this program runs under Wine (never on other systems than Windows).
bool underWine();

// The user's own proxy setting as Windows keeps it (the Internet Options' manual proxy, in
// HKCU's DefaultConnectionSettings) set to proxy ("host:port") and bypass for the life of the
// object, the old value restored after. Other systems keep no such setting: set() says why not.
class ScopedUserProxy {
 public:
  ScopedUserProxy() = default;
  ScopedUserProxy(const ScopedUserProxy&) = delete;
  ScopedUserProxy& operator=(const ScopedUserProxy&) = delete;
  ~ScopedUserProxy();
  // "" once set, else the reason it could not be.
  std::string set(const std::string& proxy, const std::string& bypass);

 private:
  bool changed_ = false;
  bool had_ = false;
  std::string old_;
};

// A private X server (Xvfb) for tests of the real window; stopped at the end. POSIX only: under
// Wine the window tests drive the Windows program from the Linux side.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "2560x1600x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};

// A program started in the background; killed at the end unless waited for. On Windows a
// signal ends the process with 128 + the signal's number as its exit code.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int pid() const { return pid_; }
  void signal(int sig);
  // The exit status (or 128 + signal); -1 when it did not end within timeoutSec.
  int wait(int timeoutSec = 30);
  // Standard error so far (collected by wait).
  const std::string& err() const { return err_; }

 private:
  int pid_ = -1;
  int errFd_ = -1;       // POSIX: the read end of standard error's pipe
  intptr_t proc_ = 0;    // Windows: the process handle
  std::string errPath_;  // Windows: the file that takes standard error
  std::string err_;
  int status_ = -1;
};

// Finds a message box shown by the process, closes it with its OK button and gives its title
// and text as "title: text"; "" when it shows none. Only Windows shows one without a display:
// other systems always give "".
std::string closeMessageBox(int pid);

using Surface = SurfacePtr;
// A PNG file's pixels; nullptr when it cannot be read.
Surface readPNG(const std::string& path);
// One pixel; transparent black outside the picture.
Colour pixel(cairo_surface_t* s, int x, int y);
std::string hex(Colour c);

// A window of a program under test on a private X server, found by its title, looked at and
// clicked as a person would.
class X11Window {
 public:
  // Waits up to ten seconds for a window whose title matches.
  X11Window(std::string display, const std::string& title);
  bool ok() const { return !id_.empty(); }
  std::string title() const;
  std::pair<int, int> size() const;
  // The window's pixels now.
  Surface picture() const;
  // Waits until every point shows its colour; "" then, else what the points showed last.
  std::string shows(const std::vector<std::pair<std::pair<int, int>, Colour>>& want) const;
  // A left click at a point of the window, in device pixels.
  void click(int x, int y) const;
  // Wheel notches over a point, away from the user when positive.
  void wheel(int x, int y, int notches) const;
  // Keys by their X names ("Tab", "shift+Tab", "Return") and text typed, to the window, which
  // is given the keyboard focus first.
  void keys(const std::vector<std::string>& names) const;
  void type(const std::string& text) const;
  // The picture the window gives task switchers (_NET_WM_ICON), in straight alpha; an empty
  // one when it gives none.
  struct Icon {
    int w = 0, h = 0;
    std::vector<Colour> px;
    Colour at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }
  };
  Icon icon() const;

 private:
  std::string display_, id_;
};

}  // namespace brasken
