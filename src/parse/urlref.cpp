// A small link parser with the usual URL rules; no resolution against a base is needed,
// since the readers only look at the path and the query of what the page wrote.
#include "parse/urlref.h"

#include "core/ascii_case.h"
#include "core/decimal.h"

namespace quorvan::parse {
namespace {

int hexValue(char c) { return digitValue(c, true); }

// The cast matters where char is signed: without it every byte from 0x80 up would compare as
// negative, and a link with raw UTF-8 in it would be refused.
bool hasControlByte(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// Splits off a scheme ("http:"). A leading ":" is malformed; anything that is not a
// scheme name before the first ":" means there is no scheme at all.
std::optional<std::pair<std::string_view, std::string_view>> splitScheme(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (isAlphaASCII(c)) continue;
    // These may follow a letter but not open a scheme, so "1a:b" comes back whole with an empty
    // scheme, while "a1:b" splits into "a1" and "b".
    if (isDigitASCII(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) return std::pair{std::string_view(), s};
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;
      return std::pair{s.substr(0, i), s.substr(i + 1)};
    }
    break;
  }
  return std::pair{std::string_view(), s};
}

// Takes the text from the colon on. Both nothing at all and a bare ":" pass, since a port may be
// left empty.
bool validPort(std::string_view colonPort) {
  if (colonPort.empty()) return true;
  if (colonPort[0] != ':') return false;
  for (char c : colonPort.substr(1))
    if (!isDigitASCII(c)) return false;
  return true;
}

bool validUserinfo(std::string_view s) {
  static constexpr std::string_view allowed = "-._:~!$&'()*+,;=%@";
  for (char c : s)
    if (!isAlphaASCII(c) && !isDigitASCII(c) && allowed.find(c) == std::string_view::npos) return false;
  // The loop let "%" through as a plain character; the decode checks that two hex digits follow
  // each one.
  return percentDecode(s, false).has_value();
}

// Host names allow the sub-delimiters and non-ASCII bytes; a percent escape may only
// encode a non-ASCII byte.
bool validHost(std::string_view host) {
  // The colon and brackets are here because validAuthority passes the host with its port and any
  // IPv6 brackets still attached.
  static constexpr std::string_view allowed = "-._~!$&'()*+,;=:[]<>\"";
  for (std::size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c == '%') {
      // A first digit below 8 would encode ASCII: "%C3" passes (12), "%41" does not (4). A
      // non-digit is negative and fails the same test.
      if (i + 2 >= host.size() || hexValue(host[i + 1]) < 8 || hexValue(host[i + 2]) < 0) return false;
      i += 2;
      continue;
    }
    if (static_cast<unsigned char>(c) >= 0x80 || isAlphaASCII(c) || isDigitASCII(c)) continue;
    if (allowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool validAuthority(std::string_view authority) {
  std::string_view host = authority;
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    if (!validUserinfo(authority.substr(0, at))) return false;
    host = authority.substr(at + 1);
  }
  // Colons inside brackets are part of the address, so in "[::1]:80" only what follows "]" is
  // checked as a port.
  if (host.starts_with("[")) {
    auto close = host.rfind(']');
    if (close == std::string_view::npos || !validPort(host.substr(close + 1))) return false;
  } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!validPort(host.substr(colon))) return false;
  }
  return validHost(host);
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<URLRef> parseURLRef(std::string_view ref) {
  std::string_view rest = ref, fragment;
  // The fragment goes first so that a "?" after "#" is not taken for a query. It is checked for
  // bad escapes, then dropped.
  if (auto hash = ref.find('#'); hash != std::string_view::npos) {
    rest = ref.substr(0, hash);
    fragment = ref.substr(hash + 1);
    if (!percentDecode(fragment, false)) return std::nullopt;
  }
  if (hasControlByte(rest)) return std::nullopt;
  auto scheme = splitScheme(rest);
  if (!scheme) return std::nullopt;
  bool hasScheme = !scheme->first.empty();
  rest = scheme->second;

  URLRef out;
  // Cut before the path is examined, so slashes and colons in the query cannot count as path or
  // authority.
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    out.rawQuery = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (!rest.starts_with("/")) {
    if (hasScheme) return out;  // opaque ("mailto:someone"): no path
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (rest.starts_with("//") && (hasScheme || !rest.starts_with("///"))) {
    std::string_view authority = rest.substr(2);
    auto slash = authority.find('/');
    rest = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    if (!validAuthority(authority.substr(0, slash))) return std::nullopt;
  }
  auto path = percentDecode(rest, false);
  if (!path) return std::nullopt;
  out.path = std::move(*path);
  return out;
}

// The views point into the caller's text, which must outlive them. Doubled slashes inside give
// empty segments: "/a//b/" yields "a", "" and "b".
std::vector<std::string_view> pathSegments(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  std::vector<std::string_view> out;
  for (;;) {
    auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    path.remove_prefix(slash + 1);
  }
}

std::string queryValue(std::string_view rawQuery, std::string_view key) {
  while (!rawQuery.empty()) {
    auto amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view() : rawQuery.substr(amp + 1);
    if (pair.empty()) continue;
    // Only the first "=" divides: "k=a=b" gives "a=b", and a bare "k" gives an empty value, the
    // same result as an absent key.
    auto eq = pair.find('=');
    auto k = percentDecode(pair.substr(0, eq), true);
    auto v = percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
    if (k && v && *k == key) return std::move(*v);
  }
  return {};
}

}  // namespace quorvan::parse
