// POSIX systems: ending a process's whole tree (process_tree_posix.cpp).
#pragma once

#include <sys/types.h>

namespace term {

// Stops, then kills, root (unless it is this process) and every process it started, found
// through /proc: orphans that a subreaper took in count as its own. Returns when none is left
// (or after ten seconds).
void killTree(pid_t root);

}  // namespace term
