// POSIX form of ending a process's whole tree: its members found through /proc, stopped, then
// killed.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "platform/process_tree_posix.h"
#include "platform/term.h"

namespace brasken {

namespace term {

namespace {

struct ProcInfo {
  pid_t ppid;
  pid_t pgrp;
  pid_t sid;
  char state;  // as /proc shows it: R running, S sleeping, T stopped, Z zombie, ...
  // When it started, in clock ticks since boot: with the pid, names one process even after
  // the pid has passed to another.
  unsigned long long start;
  // It has ended and waits only to be reaped.
  bool dead() const { return state == 'Z' || state == 'X'; }
};

// Every process on the system by /proc/<pid>/stat; empty where there is no /proc.
std::map<pid_t, ProcInfo> scanProcs() {
  std::map<pid_t, ProcInfo> all;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir("/proc"), closedir);
  if (!d) return all;
  while (dirent* e = readdir(d.get())) {
    char* endp = nullptr;
    long pid = std::strtol(e->d_name, &endp, 10);
    if (pid <= 0 || *endp != '\0') continue;
    auto stat = os::readFile(std::string("/proc/") + e->d_name + "/stat");
    if (!stat) continue;
    // The name in parentheses may hold blanks and parentheses of its own.
    size_t close = stat->rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0, sid = 0;
    unsigned long long start = 0;
    // Fields 3 to 6, then 22.
    if (std::sscanf(stat->c_str() + close + 1,
                    " %c %ld %ld %ld %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                    "%llu",
                    &state, &ppid, &pgrp, &sid, &start) != 5) {
      continue;
    }
    all[static_cast<pid_t>(pid)] = {static_cast<pid_t>(ppid), static_cast<pid_t>(pgrp),
                                    static_cast<pid_t>(sid), state, start};
  }
  return all;
}

// The live processes of the tree: the known ones, whatever they or the root started, and, when
// the root leads its own session, whatever stayed in that session after its parent had gone.
// The launcher itself is never a member.
std::set<pid_t> liveTree(pid_t root, bool session, const std::map<pid_t, unsigned long long>& known,
                         const std::map<pid_t, ProcInfo>& all) {
  std::set<pid_t> tree;
  const pid_t self = getpid();
  auto take = [&](pid_t pid) { return pid > 1 && pid != self && !tree.contains(pid); };
  for (const auto& [pid, info] : all) {
    if (info.dead() || !take(pid)) continue;
    auto k = known.find(pid);
    bool member = k != known.end() && k->second == info.start;
    if (pid == root || member || (session && info.sid == root)) tree.insert(pid);
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, info] : all) {
      if (!info.dead() && take(pid) && (tree.contains(info.ppid) || info.ppid == root)) {
        tree.insert(pid);
        grew = true;
      }
    }
  }
  return tree;
}

}  // namespace

// Stops the whole tree before killing any of it: a process that dies hands its children to
// init, and then nothing links them to the tree any more. A stopped process cannot fork, and a
// fork under way when SIGSTOP comes completes before the process stops; so once every member
// is seen stopped, a scan that finds no one new has found the whole tree.
void killTree(pid_t root) {
  using clock = std::chrono::steady_clock;
  const bool session = getsid(root) == root;
  auto all = scanProcs();
  if (all.empty()) {
    // No /proc: the process group is the best view of the tree there is.
    if (root != getpid()) {
      killpg(root, SIGKILL);
      kill(root, SIGKILL);
    }
    return;
  }
  // Members met so far, by pid and start: a member's pid, once reaped, may pass to a stranger.
  std::map<pid_t, unsigned long long> known;
  // Members that may not be signalled (a program that changed its user): their children are
  // still sought, but they are not waited for.
  std::set<pid_t> barred;
  auto send = [&](pid_t p, int sig) {
    if (kill(p, sig) != 0 && errno == EPERM) barred.insert(p);
  };
  const auto deadline = clock::now() + std::chrono::seconds(10);
  for (int round = 0; clock::now() < deadline; round++) {
    std::set<pid_t> tree = liveTree(root, session, known, all);
    std::erase_if(tree, [&](pid_t p) { return barred.contains(p); });
    if (tree.empty()) return;
    std::vector<pid_t> fresh;
    for (pid_t p : tree) {
      auto [k, added] = known.try_emplace(p, all.at(p).start);
      if (added || k->second != all.at(p).start) {
        k->second = all.at(p).start;
        fresh.push_back(p);
      }
    }
    if (!fresh.empty()) {
      for (pid_t p : fresh) send(p, SIGSTOP);
      // A process in an uninterruptible wait stops late; it is not waited for long.
      const auto settle = std::min(deadline, clock::now() + std::chrono::seconds(1));
      for (;;) {
        all = scanProcs();
        bool stopped = std::all_of(fresh.begin(), fresh.end(), [&](pid_t p) {
          auto it = all.find(p);
          return it == all.end() || it->second.dead() || it->second.state == 'T' ||
                 it->second.state == 't' || barred.contains(p);
        });
        if (stopped || clock::now() >= settle) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // The scan that saw the last member stop may have passed a child's slot before the fork
      // that made it ended (pids wrap around); only a scan begun after that sees every child.
      all = scanProcs();
      continue;
    }
    for (pid_t p : tree) send(p, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(round < 100 ? 1 : 10));
    all = scanProcs();
  }
}

void Kill(int64_t pid64) {
  const pid_t root = static_cast<pid_t>(pid64);
  if (root <= 1 || root == getpid() || root != pid64) return;
  if (kill(root, 0) != 0 && errno == ESRCH) return;
  killTree(root);
}

namespace {

enum class Reads { no, yes, unknown };

// Whether the thread whose /proc folder is dir sleeps in a read of the terminal tty. Unknown
// when the system hides what it does (a set-user-ID program such as sudo, run by the user) or
// when it waits in poll, select or epoll, maybe on the terminal before it reads.
Reads readsTerminal(const std::string& dir, dev_t tty) {
  auto call = os::readFile(dir + "/syscall");
  struct stat st {};
  if (!call) return stat(dir.c_str(), &st) == 0 ? Reads::unknown : Reads::no;  // hidden, or gone
  // "<number> <first argument> ...", or "running" while it runs.
  long nr = -1;
  unsigned long fd = 0;
  if (std::sscanf(call->c_str(), "%ld %lx", &nr, &fd) != 2) return Reads::no;
  bool read = nr == SYS_read || nr == SYS_readv;
#ifdef SYS_pread64
  read = read || nr == SYS_pread64;
#endif
  bool waits = false;
  for (long w : {
#ifdef SYS_poll
           static_cast<long>(SYS_poll),
#endif
#ifdef SYS_select
           static_cast<long>(SYS_select),
#endif
#ifdef SYS_epoll_wait
           static_cast<long>(SYS_epoll_wait),
#endif
           static_cast<long>(SYS_ppoll),
           static_cast<long>(SYS_pselect6),
           static_cast<long>(SYS_epoll_pwait),
#ifdef SYS_epoll_pwait2
           static_cast<long>(SYS_epoll_pwait2),
#endif
       })
    waits = waits || nr == w;
  if (waits) return Reads::unknown;
  if (!read) return Reads::no;
  if (stat((dir + "/fd/" + std::to_string(fd)).c_str(), &st) != 0)
    return errno == ENOENT ? Reads::no : Reads::unknown;
  return S_ISCHR(st.st_mode) && st.st_rdev == tty ? Reads::yes : Reads::no;
}

}  // namespace

std::optional<bool> readingTerminal(int master) {
  pid_t fg = tcgetpgrp(master);
  if (fg <= 0) return false;
#ifdef TIOCGPTN
  unsigned n = 0;
  if (ioctl(master, TIOCGPTN, &n) != 0) return std::nullopt;
  struct stat tty {};
  if (stat(("/dev/pts/" + std::to_string(n)).c_str(), &tty) != 0) return std::nullopt;
#else
  return std::nullopt;
#endif
  auto all = scanProcs();
  if (all.empty()) return std::nullopt;
  bool unknown = false;
  for (const auto& [pid, info] : all) {
    if (info.pgrp != fg || info.dead()) continue;
    // Any of its threads may be the one that reads.
    std::string proc = "/proc/" + std::to_string(pid);
    std::unique_ptr<DIR, int (*)(DIR*)> tasks(opendir((proc + "/task").c_str()), closedir);
    if (!tasks) continue;
    while (dirent* e = readdir(tasks.get())) {
      if (e->d_name[0] == '.') continue;
      Reads r = readsTerminal(proc + "/task/" + e->d_name, tty.st_rdev);
      if (r == Reads::yes) return true;
      unknown = unknown || r == Reads::unknown;
    }
  }
  if (unknown) return std::nullopt;
  return false;
}

}  // namespace term

}  // namespace brasken
