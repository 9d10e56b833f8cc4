#pragma once
// Errors travel as values: every fallible call returns std::expected with an Error.
#include <expected>
#include <string>
#include <utility>

namespace quorvan::inline core {

// What a caller may act on besides the message: the site could not be reached at all (its
// name did not resolve, or no connection could be made); a request that changes the site went
// out and its answer never came (the site may have taken it: it must not be sent again as if it
// had failed); the site answered a post without saying whether it took it. Every other failure
// is "other".
enum class ErrorKind { other, unreachable, unanswered, unconfirmed };

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::other;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

// "prefix" + the wrapped error's message, as a "%w" format prints it; the kind stays.
inline Error wrap(std::string_view prefix, const Error& e) { return Error{std::string(prefix) + e.message, e.kind}; }

}  // namespace quorvan::inline core
