/*
 * Answers attribute and class questions about parsed nodes and flattens a subtree to one line of
 * text. For the latter, appendText() walks the nodes in order and adds separator spaces freely.
 * text() then has normalizeSpaces() fold the surplus.
 */
#include <string>

#include "core/utf8text.h"
#include "parse/dom.h"

namespace quorvan::parse {

std::string_view attr(const Node& n, std::string_view key) {
  // The first match wins. A missing attribute and an empty one look the same here; hasAttr() tells
  // them apart.
  for (const Attribute& a : n.attrs)
    if (a.key == key) return a.value;
  return {};
}

bool hasAttr(const Node& n, std::string_view key) {
  for (const Attribute& a : n.attrs)
    if (a.key == key) return true;
  return false;
}

bool hasClass(const Node& n, std::string_view cls) {
  const std::string_view list = attr(n, "class");
  // A cheap way out before any decoding. A hit proves nothing yet, since "post" is also found
  // inside "post-item"; the loop compares whole names.
  if (cls.empty() || list.find(cls) == std::string_view::npos) return false;
  std::size_t fieldStart = std::string_view::npos;
  for (std::size_t i = 0; i <= list.size();) {
    // At i == list.size() this stands in for a closing space, so the last name is compared too and
    // the loop then ends.
    Rune r{U' ', 1};
    if (i < list.size()) r = decodeRune(list, i);
    const bool space = i == list.size() || (r.cp < 0x80 ? r.cp == ' ' || (r.cp >= '\t' && r.cp <= '\r') : isSpaceRune(r.cp));
    if (space && fieldStart != std::string_view::npos) {
      if (list.substr(fieldStart, i - fieldStart) == cls) return true;
      fieldStart = std::string_view::npos;
    } else if (!space && fieldStart == std::string_view::npos) {
      fieldStart = i;
    }
    i += r.len;
  }
  return false;
}

bool isBlockTag(std::string_view tag) {
  for (std::string_view t : blockTags)
    if (t == tag) return true;
  return false;
}

void appendText(std::string& out, const Node& n) {
  if (n.kind == NodeKind::Text) {
    out += n.data;
    return;
  }
  if (n.kind != NodeKind::Element && n.kind != NodeKind::Document) return;
  if (n.kind == NodeKind::Element) {
    if (n.data == "br") {
      out.push_back(' ');
      return;
    }
    if (n.data == "svg" || n.data == "style" || n.data == "script" || n.data == "noscript") return;
  }
  for (const Node* c = n.firstChild; c; c = c->nextSibling) appendText(out, *c);
  // Keeps neighbouring blocks apart: "a" and "b" in two of them read "a b", not "ab".
  if (n.kind == NodeKind::Element && isBlockTag(n.data)) out.push_back(' ');
}

std::string text(const Node& n) {
  std::string buf;
  appendText(buf, n);
  return normalizeSpaces(buf);
}

}  // namespace quorvan::parse
