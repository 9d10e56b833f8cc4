#pragma once
// JSON text that comes from outside the program (site answers, JSON:API documents, the
// configuration file), made fit for the JSON library before it is parsed: nesting deeper than
// any real document is refused up front (the library builds, copies and reads its trees by
// recursion, and eight megabytes of "[" would cost gigabytes), a document of more values than
// any real one is refused as the parser meets them (eight megabytes of "{}," would cost near a
// gigabyte and ten seconds), and a byte that is not UTF-8 becomes U+FFFD instead of failing the
// whole document. A parse can be given a context whose stop probe ends it.
#include <nlohmann/json.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "core/utf8_valid.h"

namespace quorvan::inline core {

inline constexpr int kMaxJSONDepth = 128;
// The values (object members' keys counted too) that one document may hold. The largest real
// answers hold some tens of thousands (a JSON:API discussion names each of its posts in five
// values, a topic of a thousand floors takes about twenty a floor). What the readers and the
// topic view make of a value costs at most about 600 bytes (an empty object in a topic's
// "posts" becomes a floor and the view's entry for it), so that no answer of the session's
// 8 MiB body limit takes the client past about 200 MB.
inline constexpr std::size_t kMaxJSONElements = 250'000;

enum class JSONShape {
  valid,     // one JSON value, surrounding white space allowed
  tooDeep,   // arrays and objects open more than kMaxJSONDepth deep
  tooLarge,  // more than kMaxJSONElements values before its end
  invalid,   // anything else
};

// What text is, with invalid UTF-8 read as U+FFFD. Text that cannot begin a JSON value (an
// HTML page) is told apart at its first non-blank byte.
JSONShape jsonShape(std::string_view text);

// One pass over the text (strings skipped): the deepest nesting of arrays and objects, and a
// count of values that a document of that text holds at least (its commas: each one more
// element or member after the first). The pass ends as soon as either passes its limit.
struct JSONBounds {
  int depth = 0;
  std::size_t values = 0;
};
JSONBounds jsonBounds(std::string_view text, int depthLimit, std::size_t valueLimit);
// The deepest nesting of arrays and objects, counted up to limit + 1 (strings skipped).
int jsonDepth(std::string_view text, int limit);

Error jsonTooDeepError();
Error jsonTooLargeError(std::size_t maxValues = kMaxJSONElements);
Error jsonStoppedError();  // "context canceled"
// The library's parse message without its bracketed exception id.
std::string jsonParseMessage(const std::string& what);

// Why a document was not read.
enum class JSONFailure { none, syntax, tooDeep, tooLarge, stopped };

template <class J>
struct JSONRead {
  std::optional<J> doc;  // the document, when it was read
  JSONFailure failure = JSONFailure::none;
  Error error;  // the failure as the user reads it
};

namespace json_bounds {

// How often (in values) a parse asks the stop probe: a fraction of a millisecond of parsing.
inline constexpr std::size_t kStopEvery = 16384;

// Counts the values the library's parser meets, asks the stop probe every so often, and
// stops the parser (by answering false) past the budget or on a stop. Every event goes on to
// Inner: the library's tree builder, or its acceptor.
template <class J, class Inner>
class Counter {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  Counter(Inner& inner, const Context* stop, std::size_t maxValues) : inner_(&inner), stop_(stop), max_(maxValues) {}

  bool null() { return count() && inner_->null(); }
  bool boolean(bool v) { return count() && inner_->boolean(v); }
  bool number_integer(number_integer_t v) { return count() && inner_->number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return count() && inner_->number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return count() && inner_->number_float(v, s); }
  bool string(string_t& v) { return count() && inner_->string(v); }
  bool binary(binary_t& v) { return count() && inner_->binary(v); }
  bool start_object(std::size_t n) { return count() && inner_->start_object(n); }
  bool key(string_t& v) { return count() && inner_->key(v); }
  bool end_object() { return inner_->end_object(); }
  bool start_array(std::size_t n) { return count() && inner_->start_array(n); }
  bool end_array() { return inner_->end_array(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    failure_ = JSONFailure::syntax;
    message_ = e.what();
    return false;
  }

  JSONFailure failure() const { return failure_; }
  const std::string& message() const { return message_; }

 private:
  bool count() {
    if (++elements_ > max_) {
      failure_ = JSONFailure::tooLarge;
      return false;
    }
    if (stop_ && elements_ % kStopEvery == 0 && stop_->checkStop()) {
      failure_ = JSONFailure::stopped;
      return false;
    }
    return true;
  }

  Inner* inner_;
  const Context* stop_;
  std::size_t max_;
  std::size_t elements_ = 0;
  JSONFailure failure_ = JSONFailure::none;
  std::string message_;
};

}  // namespace json_bounds

// One JSON document from text, with the rules above; stop (when given) can end the parse. A
// text that plainly holds more values than the budget is refused before the parse, one that
// turns out to hold more as the parser counts them when it meets the first too many.
template <class J = nlohmann::json>
JSONRead<J> readJSON(std::string_view text, const Context* stop = nullptr, std::size_t maxValues = kMaxJSONElements) {
  JSONRead<J> out;
  const JSONBounds bounds = jsonBounds(text, kMaxJSONDepth, maxValues);
  if (bounds.depth > kMaxJSONDepth) {
    out.failure = JSONFailure::tooDeep;
    out.error = jsonTooDeepError();
    return out;
  }
  if (bounds.values > maxValues) {
    out.failure = JSONFailure::tooLarge;
    out.error = jsonTooLargeError(maxValues);
    return out;
  }
  std::string repaired;
  if (repairUTF8(text, repaired)) text = repaired;
  J doc;
  using Dom = nlohmann::detail::json_sax_dom_parser<J>;
  Dom dom(doc, false);
  json_bounds::Counter<J, Dom> sax(dom, stop, maxValues);
  bool parsed = false;
  try {
    parsed = J::sax_parse(text, &sax);
  } catch (const typename J::exception& e) {
    out.failure = JSONFailure::syntax;
    out.error = Error{jsonParseMessage(e.what())};
    return out;
  }
  if (parsed && sax.failure() == JSONFailure::none) {
    out.doc = std::move(doc);
    return out;
  }
  out.failure = sax.failure() == JSONFailure::none ? JSONFailure::syntax : sax.failure();
  switch (out.failure) {
    case JSONFailure::tooLarge: out.error = jsonTooLargeError(maxValues); break;
    case JSONFailure::stopped: out.error = jsonStoppedError(); break;
    default: out.error = Error{jsonParseMessage(sax.message())}; break;
  }
  return out;
}

// readJSON's document, or its failure as an error.
template <class J = nlohmann::json>
Result<J> parseJSON(std::string_view text, const Context* stop = nullptr) {
  JSONRead<J> r = readJSON<J>(text, stop);
  if (!r.doc) return std::unexpected(std::move(r.error));
  return std::move(*r.doc);
}

}  // namespace quorvan::inline core
