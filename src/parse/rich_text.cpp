// Rich post bodies as plain text that keeps their line structure.
#include <re2/re2.h>

#include <string>

#include "core/origin.h"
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

std::string expandEndpointRefs(std::string_view text) {
  std::string out(text);
  if (text.find("/topic/") == std::string_view::npos && text.find("/user/") == std::string_view::npos) return out;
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
