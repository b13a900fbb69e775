// Running programs: the setup in a pseudo terminal (Start, Kill) and plain child commands
// (Command). term.cpp holds what is portable; term_posix.cpp and term_windows.cpp hold each
// system's runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/os.h"

namespace brasken {

namespace term {

// One program started on a pseudo terminal of 250 columns by 50 rows.
class Proc {
 public:
  struct Impl;
  explicit Proc(std::unique_ptr<Impl> impl);
  ~Proc();
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;

  // The process id.
  int64_t Pid = 0;
  // Reads the merged output of the program; 0 at the end of the stream, which comes only
  // once the program has ended and its last output has been delivered.
  Result<size_t> Read(char* buf, size_t n);
  // Writes to the program's terminal input as much as it takes without waiting: a terminal
  // whose program reads nothing fills up and then takes nothing more (0).
  Result<size_t> Write(const char* buf, size_t n);
  // Whether a process of the terminal's foreground group is asleep in a read of the terminal:
  // the program waits for what the user types. Nothing where the system cannot tell (Windows,
  // a system without /proc).
  std::optional<bool> Reading();
  // Whether the terminal echoes what is typed; false while a program reads a password. True
  // where the system cannot tell.
  bool Echoing();
  // The exit code; call once, after Read has reported the end of the stream. On Windows the
  // 32-bit code widened without sign; elsewhere a program ended by a signal gives 128 plus the
  // signal's number.
  int64_t Wait();

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts name (looked up on the search path) with args in dir, with the launcher's
// environment. Returns as soon as the process exists. Whatever ends the launcher ends the
// program's whole tree too (on Linux a watcher process does it, and keeps a copy of hold, when
// given, until nothing of the tree runs; on Windows the program's job object closes with the
// launcher). Pid is then what Kill ends the whole tree by.
Result<std::unique_ptr<Proc>> Start(const std::string& dir, const std::string& name,
                                    const std::vector<std::string>& args,
                                    const os::FileLock* hold = nullptr);

// Ends the process pid and every process it started; returns when that is done (on POSIX
// systems in process_tree_posix.cpp).
void Kill(int64_t pid);

// A child command ready to run but not started. On Windows its window starts hidden and
// with CREATE_NO_WINDOW.
struct Cmd {
  std::string name;
  std::vector<std::string> args;
  std::string dir;               // working folder; empty for the launcher's own
  std::vector<std::string> env;  // "NAME=value" entries added to the launcher's environment

  // Runs to the end; an error when it cannot start or exits with a non-zero status
  // ("exit status N"). Its output is discarded.
  Status Run() const;
  // Runs to the end and gives its standard output; errors as Run.
  Result<std::string> Output() const;
  // Starts it without waiting; a background waiter collects its end.
  Status Spawn() const;
};
Cmd Command(std::string name, std::vector<std::string> args);

}  // namespace term

}  // namespace brasken
