#pragma once
// A site operation as the user waits for it. Its request context lets the user stop it: Esc,
// q or Ctrl+C while the request waits cancel it (the status then reads "已取消", or, for a post
// whose request already went out, that it may have gone through); every other
// key typed meanwhile is dropped, and so are keys still queued when the operation ends, so that
// nothing typed during the wait replays afterwards. Every call of a client operation from the
// front end goes through one (App::startOperation).
#include <functional>
#include <memory>
#include <string_view>

#include "core/context.h"
#include "term/replies.h"

namespace quorvan::app {

inline constexpr std::string_view kCancelled = "已取消";

// Whether input bytes hold a key that stops a waiting operation: Esc on its own (not the start
// of an escape sequence such as an arrow key), q, Q or Ctrl+C.
bool hasStopKey(std::string_view input);

// The stop probe on the keyboard at fd: it reads what is waiting there, and asks to stop on a
// stop key or at the end of input (a terminal that hung up ends the wait too). The terminal's
// answers read meanwhile are no keys: they go to replies (when set).
std::shared_ptr<const core::StopProbe> keyboardStopProbe(
    int fd, std::function<void(const term::TerminalReply&)> replies = {});

class Operation {
 public:
  // keys may be empty: the operation then runs to its end as before.
  Operation(const Context& parent, std::shared_ptr<const core::StopProbe> keys);
  ~Operation();  // drops the keys typed during the operation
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
