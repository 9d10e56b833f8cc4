#pragma once
// The bodies of Store::reading and Store::writing, for the store's own source files.
#include <type_traits>
#include <utility>

#include "store/store.h"

namespace quorvan::store {

// What the user reads before the failure's own message.
inline constexpr std::string_view kRead = "读取本地存储失败";
inline constexpr std::string_view kWrite = "写入本地存储失败";

template <class T, class F>
Result<T> Store::reading(std::string_view what, F&& body) {
  if (!isOpen()) return T{};
  SqlResult<T> r = [&]() -> SqlResult<T> {
    auto tx = Transaction::read(db_);
    if (!tx) return std::unexpected(tx.error());
    return body();
  }();
  if (!r) return std::unexpected(failure(r.error(), what));
  return std::move(*r);
}

template <class F>
Status Store::writing(std::string_view what, F&& body) {
  if (!writable()) return {};
  SqlStatus r = [&]() -> SqlStatus {
    auto tx = Transaction::write(db_);
    if (!tx) return std::unexpected(tx.error());
    if (auto st = body(); !st) return st;
    return tx->commit();
  }();
  if (!r) return std::unexpected(failure(r.error(), what));
  return {};
}

}  // namespace quorvan::store
