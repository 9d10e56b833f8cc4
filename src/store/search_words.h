#pragma once
// The words of a local search: what the user typed, cut at white space, each turned into the
// LIKE pattern that finds it anywhere in a text.
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::store {

// The trigram index finds words of at least this many characters; shorter ones are looked for
// by reading the rows.
inline constexpr std::size_t kIndexedWordChars = 3;

struct SearchWord {
  std::string text;     // the word as typed
  std::string folded;   // in lower case (Latin letters)
  std::string pattern;  // "%word%", with %, _ and \ escaped by a backslash, for LIKE
  // The index's query for the rows that hold every trigram of the word ("abc" AND "bcd"
  // ...), when it is long enough for the index; those rows are then read to check that they
  // hold the word itself.
  std::string trigrams;
  bool indexed() const { return !trigrams.empty(); }
  // Whether text holds the word, Latin letters in either case.
  bool in(std::string_view text) const;
};

// The words of query, each once, in the order typed; none for a blank query.
std::vector<SearchWord> searchWords(std::string_view query);

}  // namespace quorvan::store
