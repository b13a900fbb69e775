// Linux: the watcher of a setup, the launcher's own executable started again.
#include "platform/setup_watcher_posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cstdlib>
#include <cstring>

#include "platform/process_tree_posix.h"
#include "platform/spawn_posix.h"

namespace brasken {

namespace term {

namespace {

constexpr const char* watcherArg = "--brasken-setup-watcher";

// The watcher's descriptors, at the numbers the launcher had them under, named in its
// arguments: the terminal, the launcher's life, the records, the lock (-1 for none).
int wTty = -1, wLife = -1, wStatus = -1, wLock = -1;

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
    WatcherRecord r{recFailed, 2, errno};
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
    WatcherRecord r{recFailed, f.stage, f.err};
    writeAll(wStatus, &r, sizeof r);
    _exit(0);
  }
  close(report[0]);
  WatcherRecord started{recStarted, setup, 0};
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
      WatcherRecord ended{recEnded, st, 0};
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

std::vector<std::string> watcherArgs(const int (&passed)[4], const std::string& dir,
                                     const std::string& path,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> out = {watcherArg};
  for (int fd : passed) out.push_back(std::to_string(fd));
  out.insert(out.end(), {dir, path});
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

}  // namespace term

}  // namespace brasken
