// The build log's writer; see log_writer.h.
#include "builds/log_writer.h"

namespace brasken {

namespace {
constexpr auto handAfter = std::chrono::milliseconds(250);
}  // namespace

void LogWriter::open(os::OutFile f) {
  // The last build's log is done with; a failed close of it cannot be mended now.
  (void)close();
  f_ = std::move(f);
  {
    std::lock_guard lock(mu_);
    error_ = {};
    closing_ = false;
    gathered_.clear();
  }
  open_ = true;
  thread_ = std::thread([this] { run(); });
}

void LogWriter::append(std::string_view s) {
  gather([&](std::string* g) {
    if (g) g->append(s);
  });
  keepUp();
}

void LogWriter::keepUp() {
  if (!open_ || !behind_.load(std::memory_order_relaxed)) return;
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return gathered_.size() < behindAt || closing_; });
}

void LogWriter::run() {
  std::string out;
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return !gathered_.empty() || closing_; });
    // Text that came waits a quarter of a second for more, so that the disk sees few large
    // writes, unless a megabyte has come or the log closes.
    cv_.wait_until(lock, since_ + handAfter,
                   [&] { return gathered_.size() >= handAt || closing_; });
    if (gathered_.empty()) {
      if (closing_) return;
      continue;
    }
    // The buffers change hands rather than being copied.
    out.swap(gathered_);
    behind_.store(false, std::memory_order_relaxed);
    lock.unlock();
    cv_.notify_all();
    Status st = f_.write(out);
    out.clear();
    lock.lock();
    if (!st && error_) error_ = st;
  }
}

Status LogWriter::close() {
  if (!open_) return {};
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  cv_.notify_all();
  thread_.join();
  open_ = false;
  Status st = f_.close();
  std::lock_guard lock(mu_);
  return error_ ? st : error_;
}

}  // namespace brasken
