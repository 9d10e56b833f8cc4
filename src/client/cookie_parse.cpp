// Reading Cookie request headers and Set-Cookie answer headers, and the plain header lookup.

#include "client/cookie_jar.h"
#include "client/curl_loader.h"
#include "core/ascii_case.h"
#include "core/decimal.h"

namespace quorvan::client {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's text and lives only as long as that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The characters of an HTTP token: visible ASCII without separators. The unsigned type puts bytes
// from 0x80 up above the limit instead of below zero.
bool isTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("\"()<>@,;:\\/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
}

bool validName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name)
    if (!isTokenChar(c)) return false;
  return true;
}

// Strips one pair of surrounding double quotes when allowed, then checks every byte.
std::optional<std::string> cookieValueText(std::string_view v, bool unquote) {
  // The length test keeps a lone quote from counting as a pair; it then fails the check below.
  if (unquote && v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  // One bad byte refuses the whole value; spaces and commas pass.
  for (unsigned char c : v)
    if (c < 0x20 || c > 0x7e || c == '"' || c == ';' || c == '\\') return std::nullopt;
  return std::string(v);
}

// There is at least one piece, even for empty text, which parseSetCookie relies on when it reads
// parts[0]. "a;b;" gives "a", "b" and "".
std::vector<std::string_view> splitSemicolons(std::string_view s) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto i = s.find(';');
    parts.push_back(s.substr(0, i));
    if (i == std::string_view::npos) break;
    s.remove_prefix(i + 1);
  }
  return parts;
}

}  // namespace

// A bad piece is skipped alone: "a=1; b c=2; d" gives a with "1" and d with an empty value.
std::vector<Cookie> parseCookieHeader(const std::string& header) {
  std::vector<Cookie> out;
  for (auto piece : splitSemicolons(header)) {
    piece = trim(piece);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string_view name = trim(piece.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (!validName(name)) continue;
    auto v = cookieValueText(value, true);
    if (!v) continue;
    Cookie c;
    c.name = std::string(name);
    c.value = std::move(*v);
    out.push_back(std::move(c));
  }
  return out;
}

// Returns the raw text of the first match, with quotes kept and nothing checked. A missing cookie
// and an empty one both give "".
std::string cookieValue(const std::string& header, const std::string& name) {
  for (auto piece : splitSemicolons(header)) {
    piece = trim(piece);
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    if (piece.substr(0, eq) == name) return std::string(piece.substr(eq + 1));
  }
  return "";
}

std::optional<Cookie> parseSetCookie(const std::string& line) {
  auto parts = splitSemicolons(trim(line));
  auto first = trim(parts[0]);
  auto eq = first.find('=');
  // Unlike a piece of a request header, a Set-Cookie needs its "=".
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view name = trim(first.substr(0, eq));
  if (!validName(name)) return std::nullopt;
  auto value = cookieValueText(first.substr(eq + 1), true);
  // Counted after the quotes are stripped: a name of 1 byte leaves room for 4095 of value.
  if (!value || name.size() + value->size() > kMaxCookieSize) return std::nullopt;
  Cookie c;
  c.name = std::string(name);
  c.value = std::move(*value);
  // Unknown attributes are ignored, a repeated one overrides the earlier, and an unusable value
  // costs only that attribute, not the cookie.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    auto part = trim(parts[i]);
    if (part.empty()) continue;
    auto aeq = part.find('=');
    std::string attr = lowerASCII(trim(part.substr(0, aeq)));
    // Quotes are not stripped here, so a quoted attribute value is refused.
    auto val = cookieValueText(aeq == std::string_view::npos ? std::string_view() : trim(part.substr(aeq + 1)), false);
    if (!val) continue;
    if (attr == "secure") {
      c.secure = true;
    } else if (attr == "httponly") {
      c.httpOnly = true;
    } else if (attr == "domain") {
      c.domain = *val;
    } else if (attr == "path") {
      c.path = *val;
    } else if (attr == "max-age") {
      // A leading zero is only accepted for the plain value 0, as browsers do.
      const auto secs = val->starts_with('+') ? std::nullopt : parseDecimal(*val);
      // "0" passes and makes the jar remove the cookie; "007" is ignored.
      if (!secs || (*secs != 0 && (*val)[0] == '0')) continue;
      c.maxAge = *secs;
    } else if (attr == "expires") {
      const auto curl = loadCurl();
      // A missing library gives the same -1 as an unreadable date, and the attribute is skipped.
      const std::time_t t = curl ? (*curl)->getdate(val->c_str(), nullptr) : -1;
      if (t == -1) continue;
      c.expires = Time{static_cast<std::int64_t>(t), 0, 0, true};
    }
  }
  return c;
}

}  // namespace quorvan::client
