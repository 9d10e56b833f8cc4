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
// What callers tell errors apart by (never by their message): the site could not be reached;
// a post went out and its answer never came; the site answered a post without confirming it;
// the user stopped the operation; a helper program ran out of its time.
enum class ErrorKind { other, unreachable, unanswered, unconfirmed, stopped, timedOut };

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::other;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }
inline std::unexpected<Error> fail(std::string message, ErrorKind kind) {
  return std::unexpected(Error{std::move(message), kind});
}

// The user stopped the operation (Esc, q, Ctrl+C).
inline Error stoppedError() { return Error{"context canceled", ErrorKind::stopped}; }
inline std::unexpected<Error> failStopped() { return std::unexpected(stoppedError()); }

// "prefix" + the wrapped error's message, as a "%w" format prints it; the kind stays.
inline Error wrap(std::string_view prefix, const Error& e) { return Error{std::string(prefix) + e.message, e.kind}; }

}  // namespace quorvan::inline core
