// Linux: the watcher that every setup runs under, and its records to the launcher
// (setup_watcher_posix.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brasken {

namespace term {

// On Linux a setup does not run as the launcher's child but as the child of a small watcher:
// the launcher's own executable started again, which takes over before main (watcherEntry). It
// becomes a subreaper, so that whatever the setup starts stays in its tree even when it leaves
// its parent or its session, and it reads a pipe whose other end only the launcher holds. When
// the launcher ends, however it ends (a crash, SIGKILL, the OOM killer, a logout), the pipe
// reports its end and the watcher kills the whole tree; it holds a copy of the build folder's
// lock until nothing of the setup runs. Its records to the launcher, on a second pipe: the
// setup started or could not be started, and the setup's wait status once it has ended.

struct WatcherRecord {
  int32_t kind, a, b;
};
enum : int32_t { recStarted = 1, recFailed = 2, recEnded = 3 };

// The watcher's arguments after the executable: the four descriptors it gets (the terminal,
// the launcher's life, the records, the lock or -1), the folder, the program's path and its
// arguments. Start calls this; the call is also what keeps the watcher, whose entry runs
// before main, in every program that starts setups.
std::vector<std::string> watcherArgs(const int (&passed)[4], const std::string& dir,
                                     const std::string& path, const std::vector<std::string>& args);

}  // namespace term

}  // namespace brasken
