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
#ifdef __linux__
#include <sys/prctl.h>
#endif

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
#include "platform/process_tree_posix.h"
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
  std::vector<std::string> env;      // empty: the launcher's environment
  int stdio[3] = {-1, -1, -1};       // each 3 or higher
  int tty = -1;                      // a terminal to become the controlling one, in a new session
  int passed[4] = {-1, -1, -1, -1};  // kept open across the exec, at the same numbers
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

// ---- The watcher ---------------------------------------------------------------------------
//
// On Linux a setup does not run as the launcher's child but as the child of a small watcher:
// the launcher's own executable started again, which takes over before main (watcherEntry). It
// becomes a subreaper, so that whatever the setup starts stays in its tree even when it leaves
// its parent or its session, and it reads a pipe whose other end only the launcher holds. When
// the launcher ends, however it ends (a crash, SIGKILL, the OOM killer, a logout), the pipe
// reports its end and the watcher kills the whole tree; it holds a copy of the build folder's
// lock until nothing of the setup runs. Its records to the launcher, on a second pipe: the
// setup started or could not be started, and the setup's wait status once it has ended.

constexpr const char* watcherArg = "--brasken-setup-watcher";

struct Record {
  int32_t kind, a, b;
};
enum : int32_t { recStarted = 1, recFailed = 2, recEnded = 3 };

// The watcher's descriptors, at the numbers the launcher had them under, named in its
// arguments: the terminal, the launcher's life, the records, the lock (-1 for none).
int wTty = -1, wLife = -1, wStatus = -1, wLock = -1;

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

#ifdef __linux__

// The launcher has ended: the setup's whole tree goes, and the lock's file says so meanwhile,
// for a launcher started in the next seconds.
[[noreturn]] void launcherGone(bool holdsLock) {
  if (holdsLock) {
    static const char note[] = "stopping\n";
    if (ftruncate(wLock, 0) == 0) (void)!pwrite(wLock, note, sizeof note - 1, 0);
  }
  killTree(getpid());
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  _exit(0);
}

// argv: the executable, watcherArg, the four descriptors, the folder, the program's path, its
// arguments.
[[noreturn]] void watch(char** argv, char** envp) {
  wTty = std::atoi(argv[2]), wLife = std::atoi(argv[3]), wStatus = std::atoi(argv[4]);
  wLock = std::atoi(argv[5]);
  for (int fd : {wTty, wLife, wStatus, wLock}) {
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  const bool holdsLock = wLock >= 0;
  char* const dir = argv[6];
  char** const program = &argv[7];
  // The launcher's end, not a signal meant for it (a Ctrl+C in its terminal), ends the watcher.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_IGN);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // The launcher may already be gone.
  pollfd early{wLife, POLLIN, 0};
  if (poll(&early, 1, 0) > 0) launcherGone(holdsLock);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) _exit(1);
  pid_t setup = fork();
  if (setup < 0) {
    Record r{recFailed, 2, errno};
    writeAll(wStatus, &r, sizeof r);
    _exit(0);
  }
  if (setup == 0) {
    for (int sig = 1; sig < NSIG; sig++) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setsid();
    ioctl(wTty, TIOCSCTTY, 0);
    for (int i = 0; i < 3; i++) dup2(wTty, i);
    ChildFailure f{0, 0};
    if (dir[0] != '\0' && chdir(dir) != 0) {
      f = {1, errno};
    } else {
      execve(program[0], program, envp);
      f = {2, errno};
    }
    writeAll(report[1], &f, sizeof f);
    _exit(127);
  }
  close(report[1]);
  close(wTty);
  ChildFailure f{0, 0};
  if (readAll(report[0], &f, sizeof f)) {
    while (waitpid(setup, nullptr, 0) < 0 && errno == EINTR) {
    }
    Record r{recFailed, f.stage, f.err};
    writeAll(wStatus, &r, sizeof r);
    _exit(0);
  }
  close(report[0]);
  Record started{recStarted, setup, 0};
  writeAll(wStatus, &started, sizeof started);
  for (;;) {
    pollfd p{wLife, POLLIN, 0};
    int ready = poll(&p, 1, 100);
    // Orphans of the tree end up here too: every child that ends is reaped.
    int st = 0;
    for (pid_t c; (c = waitpid(-1, &st, WNOHANG)) > 0;) {
      if (c != setup) continue;
      // The setup has ended, and the launcher says whether it learnt so: a byte, and what the
      // setup left running goes on, as when it runs alone. The launcher's end, which also
      // ends the setup (its terminal hangs up), says nothing, and the tree goes.
      Record ended{recEnded, st, 0};
      writeAll(wStatus, &ended, sizeof ended);
      for (;;) {
        char b;
        ssize_t n = read(wLife, &b, 1);
        if (n == 1) _exit(0);
        if (n == 0 || errno != EINTR) launcherGone(holdsLock);
      }
    }
    if (ready > 0) {
      char b;
      ssize_t n = read(wLife, &b, 1);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) launcherGone(holdsLock);
    }
  }
}

// Runs before main in every program that starts setups: started as a watcher, the program
// watches and never reaches its main. glibc hands constructors the program's arguments.
__attribute__((constructor)) void watcherEntry(int argc, char** argv, char** envp) {
  if (argc >= 8 && std::strcmp(argv[1], watcherArg) == 0) watch(argv, envp);
}

#endif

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
                                    const std::vector<std::string>& args, const FileLock* hold) {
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

  // Started from a desktop menu or a file manager, the launcher has no terminal type; the
  // setup runs in a terminal all the same, and tools fall back to plain output without one.
  std::vector<std::string> env;
  if (!std::getenv("TERM")) env = mergedEnv({"TERM=xterm-256color"});
  auto impl = std::make_unique<Proc::Impl>();
  impl->exit = std::make_shared<Exit>();
  impl->exit->doneR = std::move(done->first);
  impl->exit->doneW = std::move(done->second);
#ifdef __linux__
  auto life = makePipe();
  if (!life) return fail(life.error());
  auto status = makePipe();
  if (!status) return fail(status.error());
  auto devnull = highFd(open("/dev/null", O_RDWR | O_CLOEXEC), "/dev/null");
  if (!devnull) return fail(devnull.error());
  Launch l;
  l.path = "/proc/self/exe";
  l.passed[0] = slave->get();
  l.passed[1] = life->first.get();
  l.passed[2] = status->second.get();
  // A copy of the lock above the standard descriptors, which the watcher's own take the place of.
  Fd lockCopy;
  if (hold) {
    lockCopy.reset(fcntl(static_cast<int>(hold->handle()), F_DUPFD_CLOEXEC, 3));
    if (!lockCopy.valid()) return fail(sysError("keeping the lock", errno));
  }
  l.passed[3] = lockCopy.get();
  l.args = {watcherArg};
  for (int fd : l.passed) l.args.push_back(std::to_string(fd));
  l.args.insert(l.args.end(), {dir, *path});
  l.args.insert(l.args.end(), args.begin(), args.end());
  l.env = env;
  l.stdio[0] = l.stdio[1] = l.stdio[2] = devnull->get();
  auto pid = launch(l);
  if (!pid) return fail(pid.error());
  // Only the setup holds the terminal now, so the master's end follows the setup's.
  slave->reset();
  life->first.reset();
  status->second.reset();
  Record first{0, 0, 0};
  if (!readAll(status->first.get(), &first, sizeof first) || first.kind != recStarted) {
    (void)waitFor(*pid);
    if (first.kind == recFailed && first.a == 1) return fail(sysError("chdir " + dir, first.b));
    if (first.kind == recFailed) return fail(sysError("starting " + *path, first.b));
    return fail("the setup's watcher ended before the setup started");
  }
  impl->waiter = std::thread([ex = impl->exit, statusR = std::move(status->first),
                              lifeW = std::move(life->second), watcher = *pid]() mutable {
    Record ended{0, 0, 0};
    bool told = readAll(statusR.get(), &ended, sizeof ended) && ended.kind == recEnded;
    // The watcher waits for this word before it lets what the setup left running go on.
    char ok = 1;
    if (told) (void)writeAll(lifeW.get(), &ok, 1);
    // The watcher's end is learnt without reaping it: until Wait reaps the zombie, its pid
    // cannot pass to another process, so a Kill of the pid that comes meanwhile hits nothing
    // else.
    siginfo_t info{};
    int rc;
    while ((rc = waitid(P_PID, static_cast<id_t>(watcher), &info, WEXITED | WNOWAIT)) < 0 &&
           errno == EINTR) {
    }
    int64_t code = -1;
    if (told) {
      code = WIFEXITED(ended.a) ? WEXITSTATUS(ended.a) : 128 + WTERMSIG(ended.a);
    } else if (rc == 0) {
      // Killed with its setup (a cancel): the watcher's own end is the setup's.
      code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    }
    lifeW.reset();
    ex->code.store(code);
    char b = 1;
    while (write(ex->doneW.get(), &b, 1) < 0 && errno == EINTR) {
    }
  });
#else
  Launch l;
  l.path = *path;
  l.args = args;
  l.dir = dir;
  l.env = env;
  l.stdio[0] = l.stdio[1] = l.stdio[2] = l.tty = slave->get();
  auto pid = launch(l);
  if (!pid) return fail(pid.error());
  // Only the child holds the terminal now, so the master's end follows the child's.
  slave->reset();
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
#endif
  impl->master = std::move(*master);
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
