#pragma once
// A site operation as the user waits for it. Its request context lets the user stop it: Esc,
// q or Ctrl+C while it runs cancel it (the status then reads "已取消", or, for a post whose
// request already went out, that it may have gone through). Every other key typed meanwhile is
// read ahead into the front end's one input decoder and handled, in order, once the operation
// is over, as if it had been typed then; a stop key drops itself and whatever was typed ahead
// before it with the operation (the user changed their mind), and what comes after it is
// handled. The terminal's answers read meanwhile are kept in the same way and noted after.
// Every call of a client operation from the front end goes through one (App::startOperation).
#include <memory>
#include <string_view>

#include "core/context.h"
#include "term/input_decoder.h"
#include "term/terminal_seam.h"

namespace quorvan::app {

inline constexpr std::string_view kCancelled = "已取消";

// Whether input bytes hold a key that stops a waiting operation: Esc on its own (not the start
// of an escape sequence such as an arrow key), q, Q or Ctrl+C.
bool hasStopKey(std::string_view input);

// The stop probe on the keyboard: it wakes on fd (the descriptor the terminal's input comes
// from, or -1 when there is none to watch) and reads what waits on the terminal ahead into
// input. It asks to stop on a stop key (dropping it and what was typed ahead before it) or at
// the end of input (a terminal that hung up ends the wait too; the run loop then meets the
// end itself). input and t must outlive the probe.
std::shared_ptr<const core::StopProbe> keyboardStopProbe(term::InputDecoder& input, const term::Terminal& t, int fd);

class Operation {
 public:
  // keys may be empty: the operation then runs to its end as before, nothing read meanwhile.
  Operation(const Context& parent, std::shared_ptr<const core::StopProbe> keys);
  // A stopped operation reads once more what waits: stop keys pressed again while it came to
  // its end are part of the same stop.
  ~Operation();
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  const Context& ctx() const { return ctx_; }
  // True when the user (or the parent context) stopped the operation.
  bool stopped() const { return ctx_.cancelled(); }
  // True once a post of the operation went out: stopped after that, the site may have taken it.
  bool postStarted() const { return ctx_.postStarted(); }

 private:
  std::shared_ptr<const core::StopProbe> keys_;
  Context ctx_;
};

}  // namespace quorvan::app
