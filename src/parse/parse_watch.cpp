#include "parse/parse_watch.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "parse/markup_check.h"

namespace quorvan::parse {
namespace {

// How often the allocator looks at the wall clock (in allocations) to ask the stop probe every
// kProbeEvery, and at the processor clock (a system call; the timer is what keeps the limit,
// this only in case it could not be made).
constexpr unsigned kClockEvery = 64;
constexpr unsigned kProcessorClockEvery = 4096;
constexpr auto kProbeEvery = std::chrono::milliseconds(10);

std::chrono::nanoseconds threadTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The signal of the time limit. A handler has no other way to find the parse it may end than
// this one pointer: set while a parse runs, on the thread that runs it.
constexpr int kTimerSignal = SIGALRM;
std::atomic<ParseWatch*> armedWatch{nullptr};

}  // namespace

ParseWatch::ParseWatch(const ParseBudget& budget) : ctx_(budget.ctx), nextProbe_(Clock::now()) {
  if (budget.time > Clock::duration::zero())
    deadline_ = threadTime() + std::chrono::duration_cast<std::chrono::nanoseconds>(budget.time);
}

ParseWatch::~ParseWatch() { disarm(); }

bool ParseWatch::due() {
  if (late_) return true;
  if (++calls_ % kClockEvery != 0) return false;
  if (deadline_ && calls_ % kProcessorClockEvery == 0 && threadTime() >= *deadline_) return true;
  const Clock::time_point now = Clock::now();
  if (ctx_ && now >= nextProbe_) {
    nextProbe_ = now + kProbeEvery;
    if (ctx_->checkStop()) {
      stopped_ = true;
      return true;
    }
  }
  return false;
}

void ParseWatch::onTimer(int) {
  ParseWatch* w = armedWatch.load(std::memory_order_relaxed);
  if (!w || !w->env_) return;
  w->late_ = 1;
  if (w->held_) return;  // inside the allocator, which leaves at its next due()
  siglongjmp(*w->env_, 2);
}

void ParseWatch::arm(sigjmp_buf* env) {
  env_ = env;
  if (!deadline_ || armed_) return;
  struct sigaction sa {};
  sa.sa_handler = onTimer;
  sigemptyset(&sa.sa_mask);
  if (sigaction(kTimerSignal, &sa, &previous_) != 0) return;
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = kTimerSignal;
  ev._sigev_un._tid = gettid();  // this thread, the one that runs the parser (glibc names no field)
  if (timer_create(CLOCK_THREAD_CPUTIME_ID, &ev, &timer_) != 0) {
    sigaction(kTimerSignal, &previous_, nullptr);
    return;
  }
  armedWatch.store(this, std::memory_order_relaxed);
  armed_ = true;
  const auto left = (*deadline_ - threadTime()).count();
  itimerspec when{};
  when.it_value.tv_sec = left > 0 ? left / 1'000'000'000 : 0;
  when.it_value.tv_nsec = left > 0 ? left % 1'000'000'000 : 1;
  timer_settime(timer_, 0, &when, nullptr);
}

void ParseWatch::disarm() {
  env_ = nullptr;  // a signal from now on finds nothing to end
  if (!armed_) return;
  armed_ = false;
  timer_delete(timer_);
  armedWatch.store(nullptr, std::memory_order_relaxed);
  // A signal the timer raised before it was deleted has been handled by now (it is delivered
  // to this thread as it returns from the kernel), so the previous action can come back.
  sigaction(kTimerSignal, &previous_, nullptr);
}

Error ParseWatch::reason() const {
  if (stopped_ || (ctx_ && ctx_->cancelled())) return stoppedError();
  return Error{std::string(kTooComplexMessage)};
}

}  // namespace quorvan::parse
