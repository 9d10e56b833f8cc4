#pragma once
// What ends the HTML parser's run on a page besides its end: the user's stop keys (the stop
// probe of the request context, asked as the transfer asks it) and a time limit, counted in the
// processor time of the parsing thread, so that a busy machine, which slows every program alike,
// does not make a legitimate page fail (on an idle one it is the time the user waits). The
// markup check bounds the parser's work before it starts; the watch does not rely on the check
// being right. The parser takes its memory through our allocator, which asks the watch every so
// often and leaves the parse when it is due; for stretches in which the parser allocates nothing
// (text after a deep stack), a timer set to the time limit leaves it from its signal handler.
// Either way the parse is left with siglongjmp to the caller's sigsetjmp (parse/dom.cpp), past
// the parser's frames only: everything the parser made is in the page's arena, which goes away.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <csetjmp>
#include <optional>

#include "core/context.h"
#include "core/error.h"

namespace quorvan::parse {

// What bounds one parse besides the markup check.
struct ParseBudget {
  const core::Context* ctx = nullptr;          // its stop probe and cancellation end the parse
  std::chrono::steady_clock::duration time{};  // the processor time the parse may take; zero for no limit
};

class ParseWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ParseWatch(const ParseBudget& budget);
  ~ParseWatch();
  ParseWatch(const ParseWatch&) = delete;
  ParseWatch& operator=(const ParseWatch&) = delete;

  // From the parser's allocator, with the timer held off meanwhile (hold, then release):
  // whether the parse must end now. After release, late() says whether the timer came while
  // held, which ends the parse as well.
  bool due();
  void hold() { held_ = 1; }
  void release() { held_ = 0; }
  bool late() const { return late_ != 0; }

  // Around the parser's run: the timer leaves to env at the time limit, unless held, in which
  // case the next due() says so.
  void arm(sigjmp_buf* env);
  void disarm();

  // Why the parse ended early: "context canceled" when stopped, else the page is too complex.
  Error reason() const;

 private:
  static void onTimer(int);

  const core::Context* ctx_;
  std::optional<std::chrono::nanoseconds> deadline_;  // on the thread's processor clock
  Clock::time_point nextProbe_;
  unsigned calls_ = 0;
  bool stopped_ = false;
  // Read and written by the signal handler as well.
  volatile sig_atomic_t held_ = 0;
  volatile sig_atomic_t late_ = 0;
  sigjmp_buf* volatile env_ = nullptr;
  bool armed_ = false;
  timer_t timer_{};
  struct sigaction previous_ {};
};

}  // namespace quorvan::parse
