#pragma once
// Errors travel as values: every fallible call returns std::expected with an Error.
#include <expected>
#include <string>
#include <utility>

namespace quorvan::inline core {

struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

// "prefix" + the wrapped error's message, as a "%w" format prints it.
inline Error wrap(std::string_view prefix, const Error& e) { return Error{std::string(prefix) + e.message}; }

}  // namespace quorvan::inline core
