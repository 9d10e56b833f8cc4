#include "core/json_fields.h"

#include "core/ascii_case.h"

namespace quorvan::inline core {

namespace {

// The next key character folded to lower-case ASCII where it has an ASCII fold; other
// bytes come back unchanged. Advances i past what it consumed.
char foldNext(std::string_view s, std::size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == 0xE2 && s.substr(i, 3) == "\xE2\x84\xAA") {  // U+212A KELVIN SIGN
    i += 3;
    return 'k';
  }
  if (c == 0xC5 && s.substr(i, 2) == "\xC5\xBF") {  // U+017F LATIN SMALL LETTER LONG S
    i += 2;
    return 's';
  }
  ++i;
  return lowerASCII(static_cast<char>(c));
}

}  // namespace

bool keyMatches(std::string_view key, std::string_view field) {
  std::size_t i = 0, j = 0;
  while (i < key.size() && j < field.size()) {
    if (foldNext(key, i) != foldNext(field, j)) return false;
  }
  return i == key.size() && j == field.size();
}

Error jsonTypeError(std::string_view got, std::string_view where, std::string_view want) {
  return Error{"json: cannot unmarshal " + std::string(got) + " into field " + std::string(where) + " of type " +
               std::string(want)};
}

}  // namespace quorvan::inline core
