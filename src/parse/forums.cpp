// The boards a new topic can go to, and whether today's check-in is already done.
#include <array>
#include <string>
#include <unordered_set>

#include "core/utf8text.h"
#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

bool isForumSelect(const Node& n) {
  if (!n.isElement("select")) return false;
  std::string_view name = attr(n, "name");
  return name == "forum_id" || name == "forum" || hasClass(n, "forum-select");
}

}  // namespace

std::vector<core::Forum> parseForumsHTML(const Page& page) {
  const Document& doc = page.document();
  std::vector<core::Forum> out;
  std::unordered_set<std::string> seen;
  auto add = [&](std::string id, std::string name, bool selected) {
    if (id.empty() || name.empty() || !seen.insert(id).second) return;
    out.push_back(core::Forum{std::move(id), std::move(name), selected});
  };

  // The new-topic form's board selector is authoritative; options inside an optgroup are
  // section headings' children and are not offered.
  walk(doc.root(), [&](const Node& n) {
    if (!n.isElement("option") || !n.parent || !isForumSelect(*n.parent)) return;
    add(std::string(trimSpace(attr(n, "value"))), normalizeSpaces(text(n)), hasAttr(n, "selected"));
  });
  if (!out.empty()) return out;

  // Without a selector, fall back to the board links of the page (the home page's sidebar).
  constexpr std::string_view prefix = "/forum/";
  walk(doc.root(), [&](const Node& n) {
    if (!n.isElement("a")) return;
    std::string_view href = attr(n, "href");
    if (!href.starts_with(prefix)) return;
    add(firstNumber(href.substr(prefix.size())), normalizeSpaces(text(n)), hasClass(n, "active"));
  });
  return out;
}

CheckinStatus parseCheckinStatus(std::string_view body) {
  static constexpr std::array<std::string_view, 4> phrases = {"今天已签到", "今日已签到", "已经签到", "签到成功"};
  // The phrase may sit in text, an attribute or a script, so the raw markup is searched.
  std::string flat = normalizeSpaces(body);
  for (std::string_view p : phrases)
    if (flat.find(p) != std::string::npos) return {std::string(p), true};
  return {};
}

}  // namespace quorvan::parse
