// Test helpers on POSIX systems: the environment, child processes, a private X server and the
// windows on it.
#include "testutil.h"

#include <re2/re2.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Runs programs and the X tools as child processes, collects what they print, and changes the
// environment the tests see. runProgram and Child give a child the process's own variables with
// the caller's changes applied, and leave the parent's untouched; ScopedEnv does alter the
// parent's, so children started during its life inherit them. Xvfb provides the display name that
// X11Window passes as DISPLAY to every tool it runs, so the server must outlive the windows looked
// at on it.
extern char** environ;

namespace brasken {

const char* const homeVar = "HOME";
const char* const configVar = "XDG_CONFIG_HOME";
const char* const tempVar = "TMPDIR";
const char* const cacheVar = "XDG_CACHE_HOME";

// Notes for each variable whether it existed as well as its value, because an unset variable and
// an empty one are restored differently. The environment belongs to the whole process, so other
// threads must not use it meanwhile.
ScopedEnv::ScopedEnv(std::initializer_list<std::pair<const std::string, std::string>> vars) {
  for (const auto& [k, v] : vars) {
    const char* o = std::getenv(k.c_str());
    // The value is copied before the change below, which may invalidate the pointer from getenv.
    old_[k] = {o != nullptr, o ? o : ""};
    if (v.empty())
      unsetenv(k.c_str());
    else
      setenv(k.c_str(), v.c_str(), 1);
  }
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [k, o] : old_) {
    if (o.first)
      setenv(k.c_str(), o.second.c_str(), 1);
    else
      unsetenv(k.c_str());
  }
}

// Reads both output pipes in one poll loop until each reaches its end, then reaps the child.
// Serving both at once keeps the child from blocking on a full pipe while the parent waits on the
// other. argv must not be empty. If a pipe or the start fails, status stays -1.
ProcResult runProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env, int timeoutSec) {
  ProcResult r;
  std::vector<std::string> envs;
  // Names found in env are dropped here, so the child gets no second entry for them. With A=1
  // inherited and env holding A as "", A is skipped here and not added below.
  for (char** e = environ; *e; e++) {
    std::string s = *e;
    std::string name = s.substr(0, s.find('='));
    if (!env.count(name)) envs.push_back(s);
  }
  for (const auto& [k, v] : env)
    if (!v.empty()) envs.push_back(k + "=" + v);
  // These arrays point into the strings of argv and envs, which must stay unchanged until the
  // spawn returns. Both end with a null pointer.
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  int outp[2], errp[2];
  if (pipe2(outp, O_CLOEXEC) != 0 || pipe2(errp, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The pipe ends are close-on-exec but their duplicates are not, so the child keeps only
  // descriptors 1 and 2 of them.
  posix_spawn_file_actions_adddup2(&fa, outp[1], 1);
  posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write ends, or the reads below would never see the end of the stream.
  close(outp[1]);
  close(errp[1]);
  if (rc != 0) {
    close(outp[0]);
    close(errp[0]);
    return r;
  }
  // One deadline covers the whole run, so a child that keeps printing does not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
  pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      r.timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    // On a timeout or an interruption the loop starts again, and the check above decides whether
    // time is up.
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; i++) {
      // A closed write end may be reported as POLLHUP without POLLIN; the read that then returns 0
      // is what counts the stream as ended.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished stream no longer wakes the loop.
        fds[i].fd = -1;
        open--;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int st = 0;
  waitpid(pid, &st, 0);
  // A child killed at the deadline gives 128 + 9 = 137, and the output read up to then is kept.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

namespace {

// With HOME=/a and LANG=C inherited, and env setting HOME to /b and LANG to "", the result has
// HOME=/b and no LANG.
std::vector<std::string> mergedEnv(const std::map<std::string, std::string>& env) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; e++) {
    std::string s = *e;
    if (!env.count(s.substr(0, s.find('=')))) envs.push_back(s);
  }
  for (const auto& [k, v] : env)
    if (!v.empty()) envs.push_back(k + "=" + v);
  return envs;
}

}  // namespace

// Lets the server choose a free display and write its number to the pipe named by -displayfd, so
// reading the number also waits until the server is ready. The write end has to survive the exec,
// so only the read end is marked close-on-exec. On failure display_ stays empty.
Xvfb::Xvfb(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> argv = {"Xvfb", "-displayfd", fd,          "-screen", "0",
                                   screen, "-noreset",   "-nolisten", "tcp"};
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // With the parent's copy closed, a server that quits early ends the stream instead of leaving
  // the read waiting.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return;
  }
  pid_ = pid;
  std::string num;
  // Each byte may take up to ten seconds to come. The text "99" and a newline give ":99"; an end
  // of stream before any digit leaves num empty.
  pollfd p = {fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') num += c;
  close(fds[0]);
  if (!num.empty()) display_ = ":" + num;
}

Xvfb::~Xvfb() {
  // pid_ is set as soon as the start worked, so a server that never reported a display is stopped
  // too.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// Starts the program and returns at once. Only standard error is captured; standard output stays
// the parent's. When the start fails pid_ stays -1, which makes signal do nothing and wait return
// -1.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  std::vector<std::string> envs = mergedEnv(env);
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : envs) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);
  int errp[2];
  if (pipe2(errp, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&fa);
  close(errp[1]);
  errFd_ = errp[0];
  // Non-blocking reads let wait empty the pipe and go back to watching the process and the
  // deadline. The child's write end is not affected.
  fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

Child::~Child() {
  // Once wait has reaped the child, its pid may be given to another process, so it must not be
  // signalled any more.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (errFd_ >= 0) close(errFd_);
}

void Child::signal(int sig) {
  if (pid_ > 0 && status_ < 0) kill(pid_, sig);
}

// Every 20 ms this empties the error pipe and asks whether the child has ended. Emptying it each
// round keeps a child that prints a lot from blocking. After a timeout the child still runs and
// wait can be called again; after the end the stored status is returned.
int Child::wait(int timeoutSec) {
  if (status_ >= 0 || pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
  char buf[4096];
  for (;;) {
    ssize_t n;
    while ((n = read(errFd_, buf, sizeof buf)) > 0) err_.append(buf, static_cast<size_t>(n));
    int st = 0;
    // The child may have written between the last read and its exit, so the pipe is emptied once
    // more.
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      while ((n = read(errFd_, buf, sizeof buf)) > 0) err_.append(buf, static_cast<size_t>(n));
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    if (std::chrono::steady_clock::now() > deadline) return -1;
    usleep(20000);
  }
}

std::string closeMessageBox(int) { return ""; }

// POSIX links do not differ for files and folders, so the flag is ignored. The target is stored as
// given, and a relative one is resolved from the link's own folder.
std::string makeLink(const std::string& target, const std::string& link, bool) {
  return symlink(target.c_str(), link.c_str()) == 0 ? "" : std::strerror(errno);
}

void removeTree(const std::string& path) {
  // The error_code form does not throw for file system errors, which matters because TempDir's
  // destructor calls this.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// Searches up to 100 times with 100 ms between tries. xdotool treats the title as a regular
// expression and prints one id per line; with several matches the first is kept. Without a match
// id_ stays empty.
X11Window::X11Window(std::string display, const std::string& title) : display_(std::move(display)) {
  for (int i = 0; i < 100; i++) {
    ProcResult r = runProgram({"xdotool", "search", "--name", title}, {{"DISPLAY", display_}}, 10);
    if (r.status == 0 && !r.out.empty()) {
      id_ = r.out.substr(0, r.out.find('\n'));
      return;
    }
    usleep(100000);
  }
}

std::string X11Window::title() const {
  std::string t = runProgram({"xdotool", "getwindowname", id_}, {{"DISPLAY", display_}}).out;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t;
}

std::pair<int, int> X11Window::size() const {
  ProcResult r = runProgram({"xdotool", "getwindowgeometry", id_}, {{"DISPLAY", display_}}, 10);
  // Both stay 0 when the output has no geometry, for example because the window is gone.
  int w = 0, h = 0;
  RE2::PartialMatch(r.out, R"(Geometry: (\d+)x(\d+))", &w, &h);
  return {w, h};
}

// mkstemps reserves a unique name, its 4 being the length of ".png", and import then writes over
// that file. If import leaves it empty, readPNG gives nullptr.
Surface X11Window::picture() const {
  char name[] = "/tmp/brasken-window-XXXXXX.png";
  int fd = mkstemps(name, 4);
  if (fd < 0) return nullptr;
  close(fd);
  runProgram({"import", "-window", id_, name}, {{"DISPLAY", display_}});
  Surface s = readPNG(name);
  unlink(name);
  return s;
}

// Takes a new picture in each of up to 50 rounds, 100 ms apart. last is cleared every round, so
// the text returned describes a single picture and not a mix of several.
std::string X11Window::shows(
    const std::vector<std::pair<std::pair<int, int>, Colour>>& want) const {
  std::string last;
  for (int i = 0; i < 50; i++) {
    Surface s = picture();
    last.clear();
    for (const auto& [p, colour] : want) {
      Colour got = pixel(s.get(), p.first, p.second);
      if (got != colour) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "(%d,%d) is %s, not %s; ", p.first, p.second,
                      hex(got).c_str(), hex(colour).c_str());
        last += buf;
      }
    }
    if (last.empty()) return last;
    usleep(100000);
  }
  return last;
}

// The numbers are a width, a height and then one word per pixel, row by row, with alpha in the top
// byte: 4278190335 is 0xFF0000FF, opaque blue. When the property holds several sizes, only the
// first is read.
X11Window::Icon X11Window::icon() const {
  // With a format of its own xprop prints the numbers, not its picture of the icon.
  ProcResult r = runProgram(
      {"xprop", "-id", id_, "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON"},
      {{"DISPLAY", display_}}, 10);
  std::vector<uint32_t> v;
  size_t eq = r.out.find('=');
  if (r.status != 0 || eq == std::string::npos) return {};
  for (const char* p = r.out.c_str() + eq + 1; *p;) {
    char* end = nullptr;
    unsigned long n = std::strtoul(p, &end, 10);
    // strtoul consumed nothing, so this is a separator such as a comma and is stepped over.
    if (end == p) {
      p++;
      continue;
    }
    v.push_back(static_cast<uint32_t>(n));
    p = end;
  }
  Icon icon;
  // A 16 by 16 icon needs at least 2 + 256 = 258 numbers; a shorter list gives an empty icon. The
  // product is taken in size_t so that it does not wrap at 32 bits.
  if (v.size() < 2 || v.size() < 2 + static_cast<size_t>(v[0]) * v[1]) return icon;
  icon.w = static_cast<int>(v[0]);
  icon.h = static_cast<int>(v[1]);
  for (size_t i = 2; i < 2 + static_cast<size_t>(icon.w) * static_cast<size_t>(icon.h); i++)
    icon.px.push_back(Colour{static_cast<uint8_t>(v[i] >> 16), static_cast<uint8_t>(v[i] >> 8),
                             static_cast<uint8_t>(v[i]), static_cast<uint8_t>(v[i] >> 24)});
  return icon;
}

// Moving and clicking in one xdotool run puts the pointer in place before button 1, the left one,
// is pressed.
void X11Window::click(int x, int y) const {
  runProgram(
      {"xdotool", "mousemove", "--window", id_, std::to_string(x), std::to_string(y), "click", "1"},
      {{"DISPLAY", display_}});
}

void X11Window::wheel(int x, int y, int notches) const {
  // X reports wheel turns as clicks of button 4 (up) and 5 (down): notches of -3 become three
  // clicks of button 5, 20 ms apart.
  std::vector<std::string> argv = {"xdotool",
                                   "mousemove",
                                   "--window",
                                   id_,
                                   std::to_string(x),
                                   std::to_string(y),
                                   "click",
                                   "--repeat",
                                   std::to_string(notches < 0 ? -notches : notches),
                                   "--delay",
                                   "20",
                                   notches > 0 ? "4" : "5"};
  runProgram(argv, {{"DISPLAY", display_}});
}

void X11Window::keys(const std::vector<std::string>& names) const {
  // Without a window manager, the focus is given directly; the keys then go through XTEST
  // as a keyboard's would (an event sent to the window is marked synthetic and ignored).
  runProgram({"xdotool", "windowfocus", "--sync", id_}, {{"DISPLAY", display_}}, 10);
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "40"};
  argv.insert(argv.end(), names.begin(), names.end());
  runProgram(argv, {{"DISPLAY", display_}});
}

void X11Window::type(const std::string& text) const {
  // The text goes to whichever window has the focus, so the focus must be set and confirmed first.
  runProgram({"xdotool", "windowfocus", "--sync", id_}, {{"DISPLAY", display_}}, 10);
  runProgram({"xdotool", "type", "--delay", "40", text}, {{"DISPLAY", display_}});
}

bool underWine() { return false; }

ScopedUserProxy::~ScopedUserProxy() = default;

std::string ScopedUserProxy::set(const std::string&, const std::string&) {
  return "this system keeps no proxy setting of its own beside the environment";
}

}  // namespace brasken
