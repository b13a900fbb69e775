// Starting child processes on POSIX systems.
#include "platform/spawn_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "base/text.h"
#include "platform/os.h"

// Starts child programs with fork and execve, and learns whether the program really ran. What the
// child needs is built before the fork; afterwards the child reports a failed chdir or execve as a
// ChildFailure on a close-on-exec pipe, and a pipe that closes without a record means success. The
// pipe's ends are kept at 3 or higher, clear of the standard descriptors that the child fills in.
extern char** environ;

namespace brasken {

namespace term {

Error sysError(const std::string& what, int err) {
  return errorOf(what + ": " + std::strerror(err));
}

// Takes ownership of fd, and must directly follow the call that made it, since a negative fd is
// explained from errno. A descriptor such as 1 is duplicated to 3 or higher, and f closes the
// original on return.
Result<Fd> highFd(int fd, const char* what) {
  if (fd < 0) return fail(sysError(what, errno));
  Fd f(fd);
  if (fd > 2) return f;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return fail(sysError(what, errno));
  return Fd(moved);
}

Result<std::pair<Fd, Fd>> makePipe() {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return fail(sysError("pipe", errno));
  // Both ends get owners before either is moved, so a failure with one still closes the other.
  Fd r(p[0]), w(p[1]);
  auto hr = highFd(r.release(), "pipe");
  if (!hr) return fail(hr.error());
  auto hw = highFd(w.release(), "pipe");
  if (!hw) return fail(hw.error());
  return std::pair<Fd, Fd>(std::move(*hr), std::move(*hw));
}

Result<Fd> openNull() { return highFd(open("/dev/null", O_RDWR | O_CLOEXEC), "open /dev/null"); }

namespace {

int executable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  // Folders usually pass the X_OK test too, so they are ruled out here.
  if (!S_ISREG(st.st_mode)) return EACCES;
  if (access(path.c_str(), X_OK) != 0) return errno;
  return 0;
}

// Relative to the launcher's working folder, fixed now because the child changes folder
// before it runs the program.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[4096];
  if (getcwd(buf, sizeof buf) == nullptr) return path;
  return std::string(buf) + "/" + path;
}

}  // namespace

Result<std::string> lookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (int err = executable(name)) {
      return fail(text::strf("exec: \"%s\": %s", name.c_str(), std::strerror(err)));
    }
    return absolute(name);
  }
  if (!name.empty()) {
    std::string path = os::getEnv("PATH");
    if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
    // With PATH "/a::/b" and the name "tool" this tries /a/tool, ./tool and /b/tool; the first
    // executable regular file wins.
    for (const std::string& d : text::split(path, ":")) {
      std::string cand = (d.empty() ? "." : d) + "/" + name;
      if (executable(cand) == 0) return absolute(cand);
    }
  }
  return fail(text::strf("exec: \"%s\": executable file not found in $PATH", name.c_str()));
}

Result<pid_t> launch(const Launch& l) {
  // These arrays only point into l's strings, and are filled now because allocating after the fork
  // could deadlock on a lock another thread held.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(l.path.c_str()));
  for (const std::string& a : l.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : l.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  auto report = makePipe();
  if (!report) return fail(report.error());
  auto& [rd, wr] = *report;

  pid_t pid = fork();
  if (pid < 0) return fail(sysError("fork", errno));
  if (pid == 0) {
    // Ignored signals and the signal mask survive an exec, so without this the program would
    // inherit the launcher's.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; sig++) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (l.tty >= 0) {
      // Only a session leader can take a controlling terminal, so setsid comes first.
      setsid();
      ioctl(l.tty, TIOCSCTTY, 0);
    }
    for (int i = 0; i < 3; i++) {
      // The copies made by dup2 are not close-on-exec, so they stay open in the program.
      if (l.stdio[i] >= 0) dup2(l.stdio[i], i);
    }
    for (int fd : l.passed) {
      if (fd >= 0) fcntl(fd, F_SETFD, 0);
    }
    ChildFailure f{0, 0};
    if (!l.dir.empty() && chdir(l.dir.c_str()) != 0) {
      f = {1, errno};
    } else {
      // environ read here, as it was at the fork: another thread's setenv may have moved it.
      execve(l.path.c_str(), argv.data(), l.env.empty() ? environ : envp.data());
      f = {2, errno};
    }
    ssize_t ignored = write(wr.get(), &f, sizeof f);
    (void)ignored;
    // Unlike exit, this runs no atexit handlers and flushes no stdio buffers copied from the
    // launcher.
    _exit(127);
  }
  // While the launcher held its own write end, the read below would never see the pipe's end.
  wr.reset();
  ChildFailure f{0, 0};
  size_t got = 0;
  while (got < sizeof f) {
    ssize_t r = read(rd.get(), reinterpret_cast<char*>(&f) + got, sizeof f - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  // A successful exec closes the child's write end with nothing written, so got is 0. A whole
  // record means that the child is exiting, and it is reaped here to leave no zombie.
  if (got < sizeof f) return pid;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (f.stage == 1) return fail(sysError("chdir " + l.dir, f.err));
  return fail(sysError("starting " + l.path, f.err));
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// An environment of A=1, B=2 with A=3 added gives A=3, B=2: index remembers each name's place, and
// a replacement keeps it.
std::vector<std::string> mergedEnv(const std::vector<std::string>& add) {
  std::vector<std::string> env;
  if (add.empty()) return env;
  auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::map<std::string, size_t> index;
  auto put = [&](const std::string& e) {
    auto [it, fresh] = index.try_emplace(nameOf(e), env.size());
    if (fresh) {
      env.push_back(e);
    } else {
      env[it->second] = e;
    }
  };
  for (char** e = environ; e && *e; e++) put(*e);
  for (const std::string& e : add) put(e);
  return env;
}

bool writeAll(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = write(fd, c, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    c += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// On false, p may already hold the first part of a record, so its contents are not to be used.
bool readAll(int fd, void* p, size_t n) {
  char* c = static_cast<char*>(p);
  while (n > 0) {
    ssize_t r = read(fd, c, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    c += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace term

}  // namespace brasken
