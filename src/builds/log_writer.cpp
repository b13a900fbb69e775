// The build log's writer; see log_writer.h.
#include "builds/log_writer.h"

void LogWriter::open(OutFile f) {
  (void)close();
  f_ = std::move(f);
  error_ = {};
  closing_ = false;
  open_ = true;
  handed_ = std::chrono::steady_clock::now();
  thread_ = std::thread([this] { run(); });
}

void LogWriter::append(std::string_view s) {
  if (!open_) return;
  gathered_.append(s);
  flushIfDue();
}

void LogWriter::flushIfDue() {
  if (gathered_.size() >= (1u << 20) ||
      std::chrono::steady_clock::now() - handed_ >= std::chrono::milliseconds(250))
    flush();
}

void LogWriter::flush() {
  handed_ = std::chrono::steady_clock::now();
  if (!open_ || gathered_.empty()) return;
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return pending_.size() < (4u << 20); });
    // The buffers change hands rather than being copied, once the writer keeps up.
    if (pending_.empty()) {
      pending_.swap(gathered_);
    } else {
      pending_.append(gathered_);
    }
  }
  gathered_.clear();
  cv_.notify_all();
}

void LogWriter::run() {
  std::string out;
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return !pending_.empty() || closing_; });
    if (pending_.empty()) return;
    out.swap(pending_);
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
  flush();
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
