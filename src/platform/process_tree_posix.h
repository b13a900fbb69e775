// POSIX systems: a process's whole tree through /proc, ended or asked what it does
// (process_tree_posix.cpp).
#pragma once

#include <sys/types.h>

#include <optional>

namespace brasken {

namespace term {

// Stops, then kills, root (unless it is this process) and every process it started, found
// through /proc: orphans that a subreaper took in count as its own. Returns when none is left
// (or after ten seconds).
void killTree(pid_t root);

// Whether a process of the foreground group of the pseudo terminal whose master end is master
// sleeps in a read of the terminal; nothing where /proc cannot tell: none reads, and one of
// them hides its /proc entries (a set-user-ID program) or waits in poll, select or epoll.
std::optional<bool> readingTerminal(int master);

}  // namespace term

}  // namespace brasken
