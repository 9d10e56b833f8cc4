#pragma once
// The request context passed first to every site operation: cancellation, an optional
// deadline, and an optional stop probe (the user's way out of a request that waits), all
// honoured by the transfer; and, for a post, a record of whether its request went out.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvan::inline core {

// How a waiting transfer learns that the user wants to stop it: while it waits it also
// watches fd (when it is not negative) and asks stopRequested whenever fd is readable, and
// between reads of the answer in any case. stopRequested consumes what it looks at.
struct StopProbe {
  int fd = -1;
  std::function<bool()> stopRequested;
};

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // No deadline, never cancelled.
  static Context background() { return Context{}; }
  // A context that the returned handle can cancel.
  static Context withCancel() { return background().child(); }
  // A cancellable child of this context (cancelling this one cancels the child too) that the
  // probe cancels when the user asks to stop.
  Context withStopProbe(std::shared_ptr<const StopProbe> probe) const {
    Context c = child();
    c.probe_ = std::move(probe);
    return c;
  }
  Context withDeadline(Clock::time_point d) const {
    Context c = *this;
    if (!c.deadline_ || d < *c.deadline_) c.deadline_ = d;
    return c;
  }
  // Now plus d, saturated at the clock's end rather than wrapping into the past.
  Context withTimeout(Clock::duration d) const { return withDeadline(deadlineAfter(d)); }
  static Clock::time_point deadlineAfter(Clock::duration d) {
    const Clock::time_point now = Clock::now();
    if (d > Clock::time_point::max() - now) return Clock::time_point::max();
    return now + d;
  }

  // Cancels this context and its children, not its parent.
  void cancel() const {
    if (!flags_.empty()) flags_.back()->store(true);
  }
  bool cancelled() const {
    for (const auto& f : flags_)
      if (f->load()) return true;
    return false;
  }
  bool expired() const { return deadline_ && Clock::now() >= *deadline_; }
  const std::optional<Clock::time_point>& deadline() const { return deadline_; }

  // A child that records whether a request that changes the site (a post) began under it: the
  // transfer marks the record just before such a request goes out, so that whoever stops the
  // operation can tell a real cancel (nothing was sent) from a stop that came after the site
  // may have taken the post. The record is shared by the child's own children.
  Context withPostRecord() const {
    Context c = *this;
    c.postStarted_ = std::make_shared<std::atomic<bool>>(false);
    return c;
  }
  // Marks the record (if there is one): a request that changes the site is about to go out.
  void markPostStarted() const {
    if (postStarted_) postStarted_->store(true);
  }
  bool postStarted() const { return postStarted_ && postStarted_->load(); }

  // The descriptor the probe watches, or -1.
  int stopFd() const { return probe_ ? probe_->fd : -1; }
  // Asks the probe (if any) and cancels when the user asked to stop; true when cancelled.
  bool checkStop() const {
    if (!cancelled() && probe_ && probe_->stopRequested && probe_->stopRequested()) cancel();
    return cancelled();
  }

 private:
  Context child() const {
    Context c = *this;
    c.flags_.push_back(std::make_shared<std::atomic<bool>>(false));
    return c;
  }

  std::vector<std::shared_ptr<std::atomic<bool>>> flags_;  // the ancestors' and, last, its own
  std::shared_ptr<const StopProbe> probe_;
  std::shared_ptr<std::atomic<bool>> postStarted_;  // withPostRecord's record, or none
  std::optional<Clock::time_point> deadline_;
};

}  // namespace quorvan::inline core
