// The build log's writer.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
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
