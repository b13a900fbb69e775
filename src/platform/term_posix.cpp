// POSIX form of the runner: the setup on a pseudo terminal, and plain child commands. Ending a
// process's whole tree is in process_tree_posix.cpp.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "platform/os.h"
#include "platform/term.h"

extern char** environ;

namespace term {

namespace {

// Owner of a file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

Error sysError(const std::string& what, int err) {
  return errorOf(what + ": " + std::strerror(err));
}

// Keeps descriptors off 0, 1 and 2, so that placing them there in a child never overwrites one
// that is still to be placed. The result is close-on-exec.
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
  Fd r(p[0]), w(p[1]);
  auto hr = highFd(r.release(), "pipe");
  if (!hr) return fail(hr.error());
  auto hw = highFd(w.release(), "pipe");
  if (!hw) return fail(hw.error());
  return std::pair<Fd, Fd>(std::move(*hr), std::move(*hw));
}

Result<Fd> openNull() { return highFd(open("/dev/null", O_RDWR | O_CLOEXEC), "open /dev/null"); }

int executable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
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

// The command search of execvp: a name with a slash is a path, other names are looked for in
// the folders of PATH (an empty entry meaning the working folder).
Result<std::string> lookPath(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (int err = executable(name)) {
      return fail(strf("exec: \"%s\": %s", name.c_str(), std::strerror(err)));
    }
    return absolute(name);
  }
  if (!name.empty()) {
    std::string path = getEnv("PATH");
    if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& d : split(path, ":")) {
      std::string cand = (d.empty() ? "." : d) + "/" + name;
      if (executable(cand) == 0) return absolute(cand);
    }
  }
  return fail(strf("exec: \"%s\": executable file not found in $PATH", name.c_str()));
}

// What a child needs, all prepared before the fork: after it only async-signal-safe calls
// are allowed, as the launcher has other threads.
struct Launch {
  std::string path;
  std::vector<std::string> args;  // without the program
  std::string dir;
  std::vector<std::string> env;  // empty: the launcher's environment
  int stdio[3] = {-1, -1, -1};   // each 3 or higher
  int tty = -1;                  // a terminal to become the controlling one, in a new session
};

struct ChildFailure {
  int stage;  // 1 changing folder, 2 running the program
  int err;
};

// Starts the child and returns its pid once the program runs; a failure to change folder or
// to run the program comes back through a close-on-exec pipe as an error.
Result<pid_t> launch(const Launch& l) {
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
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; sig++) sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (l.tty >= 0) {
      setsid();
      ioctl(l.tty, TIOCSCTTY, 0);
    }
    for (int i = 0; i < 3; i++) {
      if (l.stdio[i] >= 0) dup2(l.stdio[i], i);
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
    _exit(127);
  }
  wr.reset();
  ChildFailure f{0, 0};
  size_t got = 0;
  while (got < sizeof f) {
    ssize_t r = read(rd.get(), reinterpret_cast<char*>(&f) + got, sizeof f - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (got < sizeof f) return pid;
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (f.stage == 1) return fail(sysError("chdir " + l.dir, f.err));
  return fail(sysError("starting " + l.path, f.err));
}

// The waited status as one exit code. A program ended by a signal gives 128 plus the signal's
// number, as shells report it.
int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// The end of the program as the reader learns it: the waiter writes a byte into `doneW` once
// it has reaped the program and stored its code.
struct Exit {
  std::atomic<int64_t> code{-1};
  Fd doneR, doneW;
};

// How much the reader still takes after the program has ended. The terminal buffers hold far
// less than this, so all of the program's own output fits; what a background process keeps
// printing after it cannot hold the end back.
constexpr size_t drainLimit = 1 << 20;

}  // namespace

struct Proc::Impl {
  Fd master;
  std::shared_ptr<Exit> exit;
  std::thread waiter;
  bool exited = false;  // the waiter has reported
  bool hungUp = false;  // every holder of the terminal's other end has closed it
  bool ended = false;
  size_t drained = 0;
  bool reaped = false;  // Wait has reaped the program
};

Proc::Proc(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Proc::~Proc() {
  // Not waited for: the program is reaped in the background once it ends.
  if (impl_ && impl_->waiter.joinable() && !impl_->reaped) {
    std::thread([w = std::move(impl_->waiter), pid = static_cast<pid_t>(Pid)]() mutable {
      w.join();
      (void)waitFor(pid);
    }).detach();
  }
}

// The end of the stream: a pseudo terminal's master end reports its end only when nobody holds
// the terminal any more, which a background process started by the program may put off for
// ever. So the reader also watches the waiter, and once the program is reaped it takes what the
// terminal still holds without blocking and ends. No output is lost: the program's writes
// finished before it could be reaped, and Linux hands a read on the master all data already
// written to the terminal.
Result<size_t> Proc::Read(char* buf, size_t n) {
  Impl& p = *impl_;
  if (n == 0) return 0;
  while (!p.ended) {
    if (p.exited) {
      if (p.drained < drainLimit) {
        ssize_t r = read(p.master.get(), buf, std::min(n, drainLimit - p.drained));
        if (r > 0) {
          p.drained += static_cast<size_t>(r);
          return static_cast<size_t>(r);
        }
        if (r < 0 && errno == EINTR) continue;
      }
      p.ended = true;
      break;
    }
    pollfd fds[2] = {{p.exit->doneR.get(), POLLIN, 0}, {p.master.get(), POLLIN, 0}};
    if (poll(fds, p.hungUp ? 1 : 2, -1) < 0) {
      if (errno == EINTR) continue;
      return fail(sysError("poll", errno));
    }
    if (!p.hungUp && fds[1].revents != 0) {
      ssize_t r = read(p.master.get(), buf, n);
      if (r > 0) return static_cast<size_t>(r);
      if (r == 0 || errno == EIO) {
        p.hungUp = true;
      } else if (errno != EAGAIN && errno != EINTR) {
        return fail(sysError("reading the terminal", errno));
      }
    }
    if (fds[0].revents != 0) p.exited = true;
  }
  return 0;
}

Result<size_t> Proc::Write(const char* buf, size_t n) {
  for (;;) {
    ssize_t r = write(impl_->master.get(), buf, n);
    if (r >= 0) return static_cast<size_t>(r);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return fail(sysError("writing the terminal", errno));
    pollfd f{impl_->master.get(), POLLOUT, 0};
    poll(&f, 1, -1);
  }
}

int64_t Proc::Wait() {
  if (impl_->waiter.joinable()) impl_->waiter.join();
  // Reaped once: a second call must not take a later child that got the same pid.
  if (!impl_->reaped) (void)waitFor(static_cast<pid_t>(Pid));
  impl_->reaped = true;
  impl_->master.reset();
  return impl_->exit->code.load();
}

namespace {
std::vector<std::string> mergedEnv(const std::vector<std::string>& add);
}  // namespace

Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args) {
  auto path = lookPath(name);
  if (!path) return fail(path.error());

  auto master = highFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
  if (!master) return fail(master.error());
  if (grantpt(master->get()) != 0 || unlockpt(master->get()) != 0) {
    return fail(sysError("unlockpt", errno));
  }
  std::string ttyName;
  {
    // ptsname's buffer is shared by the whole process; ptsname_r is not everywhere.
    static std::mutex ptsLock;
    std::lock_guard lock(ptsLock);
    const char* n = ptsname(master->get());
    if (!n) return fail(sysError("ptsname", errno));
    ttyName = n;
  }
  auto slave = highFd(open(ttyName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC), ttyName.c_str());
  if (!slave) return fail(slave.error());
  winsize ws{};
  ws.ws_row = 50;
  ws.ws_col = 250;
  if (ioctl(slave->get(), TIOCSWINSZ, &ws) != 0) return fail(sysError("TIOCSWINSZ", errno));
  int fl = fcntl(master->get(), F_GETFL);
  if (fl < 0 || fcntl(master->get(), F_SETFL, fl | O_NONBLOCK) != 0) {
    return fail(sysError("fcntl", errno));
  }
  auto done = makePipe();
  if (!done) return fail(done.error());

  Launch l;
  l.path = *path;
  l.args = args;
  l.dir = dir;
  // Started from a desktop menu or a file manager, the launcher has no terminal type; the
  // setup runs in a terminal all the same, and tools fall back to plain output without one.
  if (!std::getenv("TERM")) l.env = mergedEnv({"TERM=xterm-256color"});
  l.stdio[0] = l.stdio[1] = l.stdio[2] = l.tty = slave->get();
  auto pid = launch(l);
  if (!pid) return fail(pid.error());
  // Only the child holds the terminal now, so the master's end follows the child's.
  slave->reset();

  auto impl = std::make_unique<Proc::Impl>();
  impl->master = std::move(*master);
  impl->exit = std::make_shared<Exit>();
  impl->exit->doneR = std::move(done->first);
  impl->exit->doneW = std::move(done->second);
  impl->waiter = std::thread([ex = impl->exit, child = *pid] {
    // The program's end is learnt without reaping it: until Wait reaps the zombie, its pid
    // cannot pass to another process, so a Kill of the pid that comes meanwhile hits nothing
    // else.
    siginfo_t info{};
    int rc;
    while ((rc = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT)) < 0 &&
           errno == EINTR) {
    }
    int64_t code = -1;
    if (rc == 0) code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    ex->code.store(code);
    char b = 1;
    while (write(ex->doneW.get(), &b, 1) < 0 && errno == EINTR) {
    }
  });
  auto proc = std::make_unique<Proc>(std::move(impl));
  proc->Pid = *pid;
  return proc;
}

namespace {

// The launcher's environment with the additions; a later entry replaces an earlier one of the
// same name.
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

Status statusError(int status) {
  if (status < 0) return fail(sysError("wait", errno));
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fail(strf("exit status %d", WEXITSTATUS(status)), Error::exited);
  }
  if (WIFSIGNALED(status)) return fail(strf("signal: %s", strsignal(WTERMSIG(status))));
  return fail(strf("wait status %d", status));
}

// Starts the command with stdin and stderr on /dev/null and stdout on `out` (or /dev/null).
Result<pid_t> startCmd(const Cmd& c, int out) {
  auto path = lookPath(c.name);
  if (!path) return fail(path.error());
  auto null = openNull();
  if (!null) return fail(null.error());
  Launch l;
  l.path = *path;
  l.args = c.args;
  l.dir = c.dir;
  l.env = mergedEnv(c.env);
  l.stdio[0] = l.stdio[2] = null->get();
  l.stdio[1] = out >= 0 ? out : null->get();
  return launch(l);
}

}  // namespace

Status Cmd::Run() const {
  auto pid = startCmd(*this, -1);
  if (!pid) return fail(pid.error());
  return statusError(waitFor(*pid));
}

Result<std::string> Cmd::Output() const {
  auto pipe = makePipe();
  if (!pipe) return fail(pipe.error());
  auto pid = startCmd(*this, pipe->second.get());
  if (!pid) return fail(pid.error());
  pipe->second.reset();
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t r = read(pipe->first.get(), buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  if (auto st = statusError(waitFor(*pid)); !st) return fail(st.error());
  return out;
}

Status Cmd::Spawn() const {
  auto pid = startCmd(*this, -1);
  if (!pid) return fail(pid.error());
  std::thread([child = *pid] { waitFor(child); }).detach();
  return {};
}

}  // namespace term
