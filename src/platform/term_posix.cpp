// POSIX form of the runner: the setup on a pseudo terminal (on Linux under its watcher,
// setup_watcher_posix.cpp), and plain child commands. Starting a child is in spawn_posix.cpp,
// ending a process's whole tree in process_tree_posix.cpp.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/text.h"
#include "platform/os.h"
#include "platform/process_tree_posix.h"
#include "platform/setup_watcher_posix.h"
#include "platform/spawn_posix.h"
#include "platform/term.h"

namespace brasken {

namespace term {

namespace {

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
      // Only reaps the child: nobody asked for its status.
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
  if (!impl_->master.valid()) return fail("writing the terminal: the program has ended");
  for (;;) {
    ssize_t r = write(impl_->master.get(), buf, n);
    if (r >= 0) return static_cast<size_t>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return 0;
    return fail(sysError("writing the terminal", errno));
  }
}

std::optional<bool> Proc::Reading() {
  if (!impl_->master.valid()) return false;
  return readingTerminal(impl_->master.get());
}

bool Proc::Echoing() {
  termios t{};
  // On Linux the master's end reports the terminal's own modes, which the program sets.
  if (!impl_->master.valid() || tcgetattr(impl_->master.get(), &t) != 0) return true;
  return (t.c_lflag & ECHO) != 0;
}

int64_t Proc::Wait() {
  if (impl_->waiter.joinable()) impl_->waiter.join();
  // Reaped once: a second call must not take a later child that got the same pid.
  if (!impl_->reaped) (void)waitFor(static_cast<pid_t>(Pid));
  impl_->reaped = true;
  impl_->master.reset();
  return impl_->exit->code.load();
}

Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args,
                                    const os::FileLock* hold) {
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
  l.args = watcherArgs(l.passed, dir, *path, args);
  l.env = env;
  l.stdio[0] = l.stdio[1] = l.stdio[2] = devnull->get();
  auto pid = launch(l);
  if (!pid) return fail(pid.error());
  // Only the setup holds the terminal now, so the master's end follows the setup's.
  slave->reset();
  life->first.reset();
  status->second.reset();
  WatcherRecord first{0, 0, 0};
  if (!readAll(status->first.get(), &first, sizeof first) || first.kind != recStarted) {
    // Reaps the watcher that did not start the setup; that failure is what is reported.
    (void)waitFor(*pid);
    if (first.kind == recFailed && first.a == 1) return fail(sysError("chdir " + dir, first.b));
    if (first.kind == recFailed) return fail(sysError("starting " + *path, first.b));
    return fail("the setup's watcher ended before the setup started");
  }
  impl->waiter = std::thread([ex = impl->exit, statusR = std::move(status->first),
                              lifeW = std::move(life->second), watcher = *pid]() mutable {
    WatcherRecord ended{0, 0, 0};
    bool told = readAll(statusR.get(), &ended, sizeof ended) && ended.kind == recEnded;
    // The watcher waits for this word before it lets what the setup left running go on.
    char ok = 1;
    // A watcher that has gone needs no word.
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

Status statusError(int status) {
  if (status < 0) return fail(sysError("wait", errno));
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fail(text::strf("exit status %d", WEXITSTATUS(status)), Error::exited);
  }
  if (WIFSIGNALED(status)) return fail(text::strf("signal: %s", strsignal(WTERMSIG(status))));
  return fail(text::strf("wait status %d", status));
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

}  // namespace brasken
