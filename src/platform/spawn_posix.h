// POSIX systems: starting child processes from a launcher that has other threads (after the
// fork only async-signal-safe calls), shared by the setup's terminal and its watcher.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace brasken {

namespace term {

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

Error sysError(const std::string& what, int err);

// Keeps descriptors off 0, 1 and 2, so that placing them there in a child never overwrites one
// that is still to be placed. The result is close-on-exec.
Result<Fd> highFd(int fd, const char* what);
// A close-on-exec pipe, read end first.
Result<std::pair<Fd, Fd>> makePipe();
Result<Fd> openNull();

// The command search of execvp: a name with a slash is a path, other names are looked for in
// the folders of PATH (an empty entry meaning the working folder).
Result<std::string> lookPath(const std::string& name);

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
Result<pid_t> launch(const Launch& l);

// The waited status; -1 when the wait failed.
int waitFor(pid_t pid);

// The launcher's environment with the additions; a later entry replaces an earlier one of the
// same name. Empty when there are no additions (the launcher's own environment then).
std::vector<std::string> mergedEnv(const std::vector<std::string>& add);

// Whole writes and reads of a record on a pipe, through interruptions; false at its end or on
// an error.
bool writeAll(int fd, const void* p, size_t n);
bool readAll(int fd, void* p, size_t n);

}  // namespace term

}  // namespace brasken
