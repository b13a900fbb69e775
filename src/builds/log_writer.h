// The build log's writer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/error.h"
#include "platform/os.h"

namespace brasken {

// A file that a thread of its own writes. What the build gathers goes to the disk at 1 MB or
// a quarter of a second after it came, whichever is first, also when nothing comes after it: a
// slow disk (or a scanner that reads every write) never holds up the reading of the setup's
// output, and the file stays current for someone who follows it, the last lines before a setup
// falls silent included. At most a few megabytes wait for the disk; past that, keepUp waits too.
class LogWriter {
 public:
  LogWriter() = default;
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;
  // A close at the end has nobody left to tell of a failure; a build closes its log itself.
  ~LogWriter() { (void)close(); }
  void open(os::OutFile f);
  bool isOpen() const { return open_; }
  // Adds s, then keeps up.
  void append(std::string_view s);
  // Runs fn with the text gathered for the writer, to which it may add (nullptr while the
  // writer is closed), under the writer's lock: fn must be short and take no lock of the
  // writer's.
  template <class F>
  void gather(F&& fn);
  // Waits while more than a few megabytes wait for the disk; called outside the locks that a
  // screen takes.
  void keepUp();
  // Waits until everything is written, then closes; the first error of a write or the close.
  Status close();

 private:
  void run();
  bool open_ = false;  // the opening and closing thread's
  std::thread thread_;
  os::OutFile f_;  // the writing thread's while it runs
  std::mutex mu_;
  std::condition_variable cv_;
  std::string gathered_;                         // mu_
  std::chrono::steady_clock::time_point since_;  // mu_: when gathered_ last became non-empty
  bool closing_ = false;                         // mu_
  Status error_;                                 // mu_
  // More than behindAt waits for the disk: keepUp waits. Read without the lock, so that a
  // build whose writer keeps up pays nothing for asking.
  std::atomic<bool> behind_{false};
  static constexpr size_t handAt = 1u << 20, behindAt = 4u << 20;
};

template <class F>
void LogWriter::gather(F&& fn) {
  if (!open_) {
    fn(static_cast<std::string*>(nullptr));
    return;
  }
  bool wake;
  {
    std::lock_guard lock(mu_);
    size_t before = gathered_.size();
    fn(&gathered_);
    size_t after = gathered_.size();
    if (before == 0 && after > 0) since_ = std::chrono::steady_clock::now();
    // The writer hears of the first text and of the megabyte once each, not at every read.
    wake = (before == 0 && after > 0) || (before < handAt && after >= handAt);
    if (after >= behindAt) behind_.store(true, std::memory_order_relaxed);
  }
  if (wake) cv_.notify_all();
}

}  // namespace brasken
