#pragma once
// Counts the background worker's wakes (Worker::setWake), and lets a test wait for the n-th:
// a test waits for work to finish, never for a time.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace quorvan::testing {

class Wakes {
 public:
  std::function<void()> hook() {
    return [this] {
      const std::lock_guard lock(m_);
      ++count_;
      cv_.notify_all();
    };
  }
  void waitFor(int n) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return count_ >= n; });
  }
  int count() {
    const std::lock_guard lock(m_);
    return count_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int count_ = 0;
};

}  // namespace quorvan::testing
