// The diagnostics log "launcher.log": one append-only file per user, one entry per event. It
// sits on the platform floor so that every room above, the crash handler included, can write
// to it without reaching up.
#pragma once

#include <string>

#include "base/text.h"

namespace brasken {

namespace diag {

// The log's path; creates its folder each time (a failure is ignored: the write then fails
// too, silently).
std::string logPath();
// Appends one entry, "<RFC 3339 local time> <message>\n", in a single write; failures are
// silent.
void note(const char* fmt, ...) BRASKEN_PRINTF(1, 2);

}  // namespace diag

}  // namespace brasken
