#pragma once
// The request context passed first to every site operation: cancellation and an optional
// deadline, both honoured by the transfer.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace quorvan::inline core {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // No deadline, never cancelled.
  static Context background() { return Context{}; }
  // A context that the returned handle can cancel.
  static Context withCancel() {
    Context c;
    c.cancelled_ = std::make_shared<std::atomic<bool>>(false);
    return c;
  }
  Context withDeadline(Clock::time_point d) const {
    Context c = *this;
    if (!c.deadline_ || d < *c.deadline_) c.deadline_ = d;
    return c;
  }
  Context withTimeout(Clock::duration d) const { return withDeadline(Clock::now() + d); }

  void cancel() const {
    if (cancelled_) cancelled_->store(true);
  }
  bool cancelled() const { return cancelled_ && cancelled_->load(); }
  bool expired() const { return deadline_ && Clock::now() >= *deadline_; }
  const std::optional<Clock::time_point>& deadline() const { return deadline_; }

 private:
  std::shared_ptr<std::atomic<bool>> cancelled_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace quorvan::inline core
