/*
 * Cuts a query into distinct words and prepares each for the ways of finding it: a LIKE pattern, a
 * folded form for checking a text directly, and an index query when the word is long enough.
 * searchWords finds where words begin and end, and makeWord builds the forms.
 */
#include "store/search_words.h"

#include <algorithm>

#include "core/ascii_case.h"
#include "core/utf8text.h"

namespace quorvan::store {

namespace {

SearchWord makeWord(std::string_view text) {
  SearchWord w;
  w.text = std::string(text);
  w.folded = lowerASCII(text);
  w.pattern = "%";
  std::vector<std::size_t> starts;  // where each character begins
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = decodeRune(text, i);
    if (r.cp == '%' || r.cp == '_' || r.cp == '\\') w.pattern += '\\';
    w.pattern.append(text.substr(i, r.len));
    starts.push_back(i);
    i += r.len;
  }
  w.pattern += '%';
  if (starts.size() >= kIndexedWordChars) {
    // The end of the text is added as one more start, so that the last trigram has a bound: "abcd"
    // has starts 0 to 4 and gives "abc" AND "bcd".
    starts.push_back(text.size());
    for (std::size_t k = 0; k + kIndexedWordChars < starts.size(); ++k) {
      const std::string_view trigram = text.substr(starts[k], starts[k + kIndexedWordChars] - starts[k]);
      if (!w.trigrams.empty()) w.trigrams += " AND ";
      w.trigrams += '"';
      for (char c : trigram) {
        // Inside a quoted FTS5 string a quote is written twice, or it would end the string early.
        if (c == '"') w.trigrams += '"';
        w.trigrams += c;
      }
      w.trigrams += '"';
    }
  }
  return w;
}

}  // namespace

bool SearchWord::in(std::string_view haystack) const {
  if (haystack.size() < folded.size()) return false;
  // A word without Latin letters has no case to fold, so the haystack is searched without making a
  // lowered copy.
  if (std::none_of(folded.begin(), folded.end(), [](char c) { return isAlphaASCII(c); }))
    return haystack.find(folded) != std::string_view::npos;
  return lowerASCII(haystack).find(folded) != std::string::npos;
}

std::vector<SearchWord> searchWords(std::string_view query) {
  std::vector<SearchWord> out;
  std::size_t start = std::string_view::npos;
  auto take = [&](std::size_t end) {
    if (start == std::string_view::npos) return;
    const std::string_view word = query.substr(start, end - start);
    start = std::string_view::npos;
    // Words are compared as typed, so "Abc" and "abc" are both kept.
    if (std::none_of(out.begin(), out.end(), [&](const SearchWord& w) { return w.text == word; }))
      out.push_back(makeWord(word));
  };
  for (std::size_t i = 0; i < query.size();) {
    const Rune r = decodeRune(query, i);
    if (isSpaceRune(r.cp)) take(i);
    else if (start == std::string_view::npos) start = i;
    i += r.len;
  }
  take(query.size());
  return out;
}

}  // namespace quorvan::store
