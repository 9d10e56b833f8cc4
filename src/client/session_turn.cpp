// The session's turn: one operation at a time, waited for as the context allows.
#include "client/client.h"

namespace quorvan::client {

Result<Client::Turn> Client::takeTurn(const Context& ctx) {
  Turn turn(turnLock, std::try_to_lock);
  if (turn) return turn;
  // Another thread's operation runs: wait for its end in slices, asking the context between.
  for (;;) {
    if (ctx.checkStop()) return failStopped();
    if (ctx.expired()) return fail("context deadline exceeded");
    if (turn.try_lock_for(kTurnSlice)) return turn;
  }
}

}  // namespace quorvan::client
