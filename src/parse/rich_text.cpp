// Rich post bodies as plain text that keeps their line structure.
#include <re2/re2.h>

#include <string>

#include "core/origin.h"
#include "core/utf8_valid.h"
#include "core/utf8text.h"
#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

void appendChildren(std::string& out, const Node& n) {
  for (const Node* c = n.firstChild; c; c = c->nextSibling) appendRich(out, *c);
}

std::string renderTrimmed(const Node& n) {
  std::string inner;
  appendChildren(inner, n);
  return std::string(trimSpace(inner));
}

void appendLink(std::string& out, const Node& a) {
  const std::string u = normalizeSiteURL(attr(a, "href"));
  const std::string t = renderTrimmed(a);
  if (!u.empty() && !t.empty() && t != u) {
    out += t;
    out += " (";
    out += u;
    out += ')';
  } else if (!u.empty()) {
    out += u;
  } else {
    out += t;
  }
}

void appendImage(std::string& out, const Node& img) {
  const std::string_view src = attr(img, "src");
  if (src.empty()) return;
  const std::string_view alt = attr(img, "alt");
  if (!alt.empty()) {
    out += "[图片 ";
    out += alt;
    out += ": ";
  } else {
    out += "[图片: ";
  }
  out += src;
  out += ']';
}

void appendQuote(std::string& out, const Node& q) {
  const std::string inner = renderTrimmed(q);
  std::string_view rest = inner;
  while (true) {
    const std::size_t nl = rest.find('\n');
    out += "> ";
    out += rest.substr(0, nl);
    out += '\n';
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
}

bool isHeading(std::string_view tag) {
  return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
}

}  // namespace

void appendRich(std::string& out, const Node& n) {
  if (n.kind == NodeKind::Text) {
    out += n.data;
    return;
  }
  if (n.kind != NodeKind::Element) {
    appendChildren(out, n);
    return;
  }
  const std::string_view tag = n.data;
  if (tag == "a") {
    appendLink(out, n);
  } else if (tag == "br") {
    out += '\n';
  } else if (tag == "hr") {
    out += "\n────\n";
  } else if (tag == "li") {
    out += "• ";
    appendChildren(out, n);
    out += '\n';
  } else if (isHeading(tag)) {
    out += "\n## ";
    appendChildren(out, n);
    out += '\n';
  } else if (tag == "img") {
    appendImage(out, n);
  } else if (tag == "code") {
    out += '`';
    appendChildren(out, n);
    out += '`';
  } else if (tag == "blockquote") {
    appendQuote(out, n);
  } else if (tag == "style" || tag == "script" || tag == "noscript") {
    // not content
  } else {
    appendChildren(out, n);
    if (isBlockTag(tag)) out += '\n';
  }
}

std::string contentText(const Node& n) {
  std::string rendered;
  appendRich(rendered, n);
  std::string out;
  out.reserve(rendered.size());
  bool anyLine = false;
  bool prevEmpty = false;
  std::string_view rest = rendered;
  while (true) {
    const std::size_t nl = rest.find('\n');
    const std::string_view line = trimSpace(rest.substr(0, nl));
    // Leading empty lines go; a run of empty lines becomes one.
    if (!line.empty() || (!prevEmpty && anyLine)) {
      if (anyLine) out += '\n';
      out += line;
      anyLine = true;
    }
    prevEmpty = line.empty();
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return expandEndpointRefs(out);
}

const re2::RE2& siteLinkRe() {
  // The parentheses U+FF08 and U+FF09 are matched as characters (RE2 reads UTF-8).
  static const re2::RE2 re(R"re((^|[\s(（\[])(/(?:topic|user)/[^\s)）\]]+))re");
  return re;
}

namespace {

constexpr std::string_view kOpenParen = "\uFF08";   // （
constexpr std::string_view kCloseParen = "\uFF09";  // ）

// Whether a path character of siteLinkRe's group 2 starts at s[i] (s is valid UTF-8, so the
// bytes of U+FF09 begin nothing else).
bool pathChar(std::string_view s, std::size_t i) {
  switch (s[i]) {
    case ' ':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ')':
    case ']':
      return false;
    default:
      return s.substr(i, kCloseParen.size()) != kCloseParen;
  }
}

// The replacement of siteLinkRe's matches, found by hand: the pattern is fixed, and running the
// regular expression over every post was a tenth of the time to open a long topic. A match is a
// "/topic/" or "/user/" followed by at least one path character, at the start of the text or
// right after one of the characters of group 1 (which the previous match did not take), and
// takes the path characters that follow; matches are taken from left to right.
std::string expandByHand(std::string_view text) {
  const std::string_view origin = core::kDefaultSiteOrigin;
  std::string out;
  out.reserve(text.size() + 4 * origin.size());
  std::size_t copied = 0;  // text before this is in out
  std::size_t from = 0;    // where the next match may begin
  for (std::size_t q = text.find('/', from); q != std::string_view::npos; q = text.find('/', q + 1)) {
    const std::string_view rest = text.substr(q);
    const std::size_t prefix = rest.starts_with("/topic/") ? 7 : rest.starts_with("/user/") ? 6 : 0;
    if (prefix == 0 || prefix == rest.size() || !pathChar(text, q + prefix)) continue;
    bool opens = q == 0;
    if (!opens && q - 1 >= from) {
      const char c = text[q - 1];
      opens = c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '(' || c == '[';
    }
    if (!opens && q >= from + kOpenParen.size()) opens = text.substr(q - kOpenParen.size(), kOpenParen.size()) == kOpenParen;
    if (!opens) continue;
    std::size_t end = q + prefix;
    while (end < text.size() && pathChar(text, end)) end += decodeRune(text, end).len;
    out.append(text.substr(copied, q - copied));
    out += origin;
    out.append(text.substr(q, end - q));
    copied = from = end;
    q = end - 1;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string expandEndpointRefs(std::string_view text) {
  if (text.find("/topic/") == std::string_view::npos && text.find("/user/") == std::string_view::npos)
    return std::string(text);
  if (validUTF8(text)) return expandByHand(text);
  // Malformed bytes are left to the regular expression's own reading of them.
  std::string out(text);
  std::string rewrite = "\\1";
  for (const char c : std::string_view(core::kDefaultSiteOrigin)) {
    if (c == '\\') rewrite += '\\';
    rewrite += c;
  }
  rewrite += "\\2";
  re2::RE2::GlobalReplace(&out, siteLinkRe(), rewrite);
  return out;
}

}  // namespace quorvan::parse
