// One build: what its task needs, taken when the build starts, and how it learns of a cancel.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "game/manifest.h"
#include "game/state.h"
#include "platform/os.h"

// A file that a thread of its own writes. What the build gathers goes over at 1 MB or after a
// quarter of a second, whichever comes first, so that a slow disk (or a scanner that reads
// every write) never holds up the reading of the setup's output, and the file stays current
// for someone who follows it. At most a few megabytes wait for the disk; past that, the build
// waits too.
class LogWriter {
 public:
  LogWriter() = default;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;
  ~LogWriter() { (void)close(); }
  void open(OutFile f);
  bool isOpen() const { return open_; }
  void append(std::string_view s);
  // The text gathered for the writer, for a caller that adds many small pieces and then calls
  // flushIfDue once; nothing while the writer is closed.
  std::string* gathering() { return open_ ? &gathered_ : nullptr; }
  // Hands over what is gathered now, or when enough of it or of time has come.
  void flush();
  void flushIfDue();
  // Waits until everything is written, then closes; the first error of a write or the close.
  Status close();

 private:
  void run();
  bool open_ = false;
  std::string gathered_;
  std::chrono::steady_clock::time_point handed_{};
  std::thread thread_;
  OutFile f_;  // the writing thread's while it runs
  std::mutex mu_;
  std::condition_variable cv_;
  std::string pending_;   // mu_
  bool closing_ = false;  // mu_
  Status error_;          // mu_
};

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

  // The build log; only the build task adds to it once the task has started.
  LogWriter log;
  std::string logPath;

  // The last output line that holds the setup's failure marker, for a build whose fields in
  // the record a newer build has taken over; and such a build's line under way, which may go
  // on in the next read.
  std::string lastStop;
  std::string ownLine;
  // The last line of a chunk that looks like a progress line, reused from chunk to chunk.
  std::string stepLine;
  // Bytes held back from the last chunk: an escape sequence, a CR or a UTF-8 character that
  // the chunk cut in two.
  std::string carry;
  // A carriage return came last: the next character starts the line anew.
  bool crPending = false;
  // A buffer reused from chunk to chunk, so that taking in output allocates nothing.
  std::string whole;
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
// The same as a view of the chunk, or of buf when a carry comes first; buf is the caller's, reused.
std::string_view takeWhole(std::string& carry, std::string_view chunk, std::string& buf);
