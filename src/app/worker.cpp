// The background worker: one thread, a queue of jobs, and the completions it hands back.
#include "app/worker.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace quorvan::app {

// Runs jobs one at a time on a background thread and hands their completions back to the thread
// that takes them. submit queues a job, run calls it with m released and moves its completion to
// finished, and takeFinished calls that. Since m guards all three stages, cancel and stop can
// reach a job in each.
struct Worker::State {
  struct Waiting {
    std::string group;
    Job job;
  };
  struct Running {
    std::string group;
    Context ctx;
    std::stop_source stop;
    bool dropped = false;  // cancelled while it ran: what it gives back goes nowhere
  };
  struct Finished {
    std::string group;
    Completion completion;
  };

  mutable std::mutex m;
  std::condition_variable cv;
  std::deque<Waiting> waiting;
  std::optional<Running> running;
  std::deque<Finished> finished;
  std::function<void()> wake;
  bool stopping = false;
  std::thread thread;

  void run();
  // With m held: the running job stopped and its result marked to be dropped.
  void stopRunning() {
    running->dropped = true;
    running->ctx.cancel();
    running->stop.request_stop();
  }
};

void Worker::State::run() {
  std::unique_lock lock(m);
  for (;;) {
    cv.wait(lock, [this] { return stopping || !waiting.empty(); });
    if (stopping) return;
    Waiting next = std::move(waiting.front());
    waiting.pop_front();
    running.emplace(Running{next.group, Context::withCancel(), std::stop_source(), false});
    const Context ctx = running->ctx;
    const std::stop_token token = running->stop.get_token();
    lock.unlock();

    Completion done;
    try {
      done = next.job(ctx, token);
    } catch (...) {
      // An exception leaving the thread's function would end the program, so it is kept and thrown
      // again when takeFinished calls this completion.
      done = [failure = std::current_exception()] { std::rethrow_exception(failure); };
    }

    lock.lock();
    const bool keep = !running->dropped && done;
    running.reset();
    if (!keep) continue;
    finished.push_back(Finished{std::move(next.group), std::move(done)});
    // wake is called with m held, and m is not recursive, so wake must not call back into the
    // Worker.
    if (wake) wake();
  }
}

Worker::Worker() = default;

Worker::~Worker() { stop(); }

Worker::Worker(Worker&& o) noexcept : s_(std::move(o.s_)) {}

Worker& Worker::operator=(Worker&& o) noexcept {
  if (this != &o) {
    // Destroying a State whose thread is still joinable would end the program, so the old one is
    // stopped first.
    stop();
    s_ = std::move(o.s_);
  }
  return *this;
}

Worker::State& Worker::state() {
  if (!s_) s_ = std::make_unique<State>();
  return *s_;
}

void Worker::setWake(std::function<void()> wake) {
  State& s = state();
  const std::lock_guard lock(s.m);
  s.wake = std::move(wake);
}

void Worker::submit(std::string group, Job job) {
  state();
  {
    const std::lock_guard lock(s_->m);
    s_->waiting.push_back(State::Waiting{std::move(group), std::move(job)});
    // There is no joinable thread before the first job or after stop, which moves it out. The
    // thread keeps the State's address, not the Worker's, so moving the Worker leaves it valid.
    if (!s_->thread.joinable()) s_->thread = std::thread([s = s_.get()] { s->run(); });
  }
  s_->cv.notify_one();
}

void Worker::cancel(std::string_view group) {
  if (!s_) return;
  const std::lock_guard lock(s_->m);
  std::erase_if(s_->waiting, [&](const State::Waiting& w) { return w.group == group; });
  std::erase_if(s_->finished, [&](const State::Finished& f) { return f.group == group; });
  if (s_->running && s_->running->group == group) s_->stopRunning();
}

std::size_t Worker::takeFinished() {
  if (!s_) return 0;
  std::size_t ready = 0;
  {
    const std::lock_guard lock(s_->m);
    ready = s_->finished.size();
  }
  std::size_t ran = 0;
  // With three ready, if the first cancels the group of the other two and nothing new finishes,
  // the second pass finds the queue empty and 1 is returned.
  for (; ran < ready; ++ran) {
    Completion next;
    {
      const std::lock_guard lock(s_->m);
      if (s_->finished.empty()) break;  // cancelled by a completion that ran before
      next = std::move(s_->finished.front().completion);
      s_->finished.pop_front();
    }
    next();
  }
  return ran;
}

void Worker::stop() {
  if (!s_) return;
  std::thread ending;
  {
    const std::lock_guard lock(s_->m);
    s_->stopping = true;
    s_->waiting.clear();
    s_->finished.clear();
    if (s_->running) s_->stopRunning();
    // Moved out so that the join happens without m, which run must lock again once its job
    // returns.
    ending = std::move(s_->thread);
  }
  s_->cv.notify_all();
  if (ending.joinable()) ending.join();
  const std::lock_guard lock(s_->m);
  // Reset only after the join: any sooner, run could miss the flag, wait on, and the join would
  // not end.
  s_->stopping = false;
}

}  // namespace quorvan::app
