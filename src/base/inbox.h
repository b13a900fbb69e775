// What other threads hand to the UI thread: actions posted from anywhere, taken all at once by
// the UI thread once per tick and run there in the order they came. The only lock between a
// background task and the record is this one, and it is never held while an action runs.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace brasken {

class Inbox {
 public:
  using Action = std::function<void()>;
  // Safe from any thread.
  void post(Action fn) {
    std::lock_guard l(mu_);
    todo_.push_back(std::move(fn));
  }
  // Everything posted so far, oldest first; what is posted meanwhile waits for the next drain.
  std::vector<Action> drain() {
    std::vector<Action> out;
    std::lock_guard l(mu_);
    out.swap(todo_);
    return out;
  }
  bool empty() {
    std::lock_guard l(mu_);
    return todo_.empty();
  }

 private:
  std::mutex mu_;
  std::vector<Action> todo_;
};

}  // namespace brasken
