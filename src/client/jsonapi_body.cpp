// The reply document sent to "/api/posts". Written by hand rather than through the JSON
// library so that the bytes are fixed: compact, keys in ascending order, and "<", ">", "&"
// escaped so the text stays inert if the site ever echoes it into a page.
#include <cstdint>

#include "client/jsonapi.h"
#include "core/utf8text.h"

namespace quorvan::client {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendU(std::string& out, std::uint32_t cp) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

}  // namespace

std::string jsonQuote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': case '>': case '&': appendU(out, c); break;
        default:
          if (c < 0x20) appendU(out, c);
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const Rune r = decodeRune(s, i);
    if (r.malformed()) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    const char32_t cp = r.cp;
    const std::size_t n = r.len;
    // U+2028 and U+2029 end lines in JavaScript; escape them like the HTML characters.
    if (cp == 0x2028 || cp == 0x2029) appendU(out, cp);
    else out.append(s.substr(i, n));
    i += n;
  }
  out += '"';
  return out;
}

std::string apiReplyBody(const std::string& topicID, const std::string& content) {
  return R"({"data":{"attributes":{"content":)" + jsonQuote(content) +
         R"(},"relationships":{"discussion":{"data":{"id":)" + jsonQuote(topicID) +
         R"(,"type":"discussions"}}},"type":"posts"}})";
}

}  // namespace quorvan::client
