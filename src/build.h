// One build: what its task needs, taken when the build starts, and how it learns of a cancel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "manifest.h"
#include "os.h"
#include "state.h"

struct BuildJob {
  // Copies taken when the build starts: the task never reads the record's manifest, state or
  // the commit setting, which the UI thread may change meanwhile.
  manifest m;
  state st;
  std::string commit;
  std::string root;
  std::string repoDir;
  std::chrono::system_clock::time_point start;

  // Set by cancel (under the record's lock); breaks off a download and stops further steps.
  std::atomic<bool> cancelled{false};
  // Set (under the record's lock) once the task has settled the outcome.
  std::atomic<bool> ended{false};

  // Held for the whole build, so that no other launcher builds the same game meanwhile.
  std::unique_ptr<FileLock> lock;

  // The build log; only the build task writes it once the task has started. Writes go through
  // a buffer that reaches the file at 64 KB or after a quarter of a second, whichever comes
  // first, not one write per chunk of output.
  std::optional<OutFile> logf;
  std::string logPath;
  void log(std::string_view s);
  // Carriage returns become line feeds, so that every redraw of a line stays in the log.
  void logLines(std::string_view s);
  void flushLog();
  void flushIfDue();
  // Flushes and closes; the error of either.
  Status closeLog();
  std::string logBuf;
  std::chrono::steady_clock::time_point logWritten{};

  // The last output line that holds the setup's failure marker, for a build whose fields in
  // the record a newer build has taken over.
  std::string lastStop;
  // Bytes held back from the last chunk: an escape sequence, a CR or a UTF-8 character that
  // the chunk cut in two.
  std::string carry;
  // A carriage return came last: the next character starts the line anew.
  bool crPending = false;
  // Buffers reused from chunk to chunk, so that taking in output allocates nothing.
  std::string whole, cleaned;
};

// The rate of a download over its last few seconds, from the byte counts it reports.
class RateMeter {
 public:
  using clock = std::chrono::steady_clock;
  void add(clock::time_point at, uint64_t bytes);
  // Bytes per second; nothing until a second's worth of reports has come.
  std::optional<double> rate() const;

 private:
  std::deque<std::pair<clock::time_point, uint64_t>> seen_;
};
// The line of a download under way: "  12.3 MB  4.1 MB/s", the rate left out while unknown.
std::string progressText(uint64_t bytes, std::optional<double> rate);

// Splits a chunk so that an unfinished escape sequence, a trailing CR or an unfinished UTF-8
// character at its end waits for the next chunk. Gives the part to clean now; the rest stays
// in carry.
std::string takeWhole(std::string& carry, std::string_view chunk);
// The same into a buffer that the caller reuses.
void takeWhole(std::string& carry, std::string_view chunk, std::string& whole);
