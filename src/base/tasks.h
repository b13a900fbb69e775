// Threads owned by the object that starts them: each task runs on a thread of its own, and the
// owner's end waits for every task it started. A task that must not hold its owner's end up
// for long takes a stop token and looks at it.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace brasken {

class Tasks {
 public:
  Tasks() = default;
  Tasks(const Tasks&) = delete;
  Tasks& operator=(const Tasks&) = delete;
  // Asks every task to stop, then waits for them all.
  ~Tasks() { wait(); }

  // Runs fn() or fn(stop_token) on a thread of its own. Threads of tasks that have ended are
  // joined here, so that a long-lived owner keeps no more of them than run at once.
  template <class F>
  void start(F fn) {
    std::lock_guard l(mu_);
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (*it->done) {
        it->thread.join();
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    Task& t = tasks_.emplace_back();
    t.done = done;
    t.thread = std::jthread([fn = std::move(fn), done](std::stop_token stop) mutable {
      if constexpr (std::is_invocable_v<F&, std::stop_token>)
        fn(stop);
      else
        fn();
      *done = true;
    });
  }

  // Asks every task to stop and waits for them all.
  void wait() {
    std::list<Task> all;
    {
      std::lock_guard l(mu_);
      all.swap(tasks_);
    }
    for (Task& t : all) t.thread.request_stop();
    // jthread joins as it goes.
  }

  // How many tasks have not ended yet.
  size_t running() {
    std::lock_guard l(mu_);
    size_t n = 0;
    for (const Task& t : tasks_) n += !*t.done;
    return n;
  }

 private:
  struct Task {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  std::list<Task> tasks_;
};

}  // namespace brasken
