// CSRF tokens, the topic id of a posted page and the posting form.
#include <array>
#include <string>

#include "core/ascii_case.h"
#include "core/utf8text.h"
#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::parse {
namespace {

// Lower case as Unicode maps it, for names compared with ASCII words: the Kelvin sign is the
// one non-ASCII character whose lower case is an ASCII letter.
std::string lowerName(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The sign is three bytes in UTF-8, so i moves on by two here and by one more in the loop
    // header. Near the end of s, substr returns fewer than three bytes and the comparison simply
    // fails.
    if (s.substr(i, 3) == "\u212A") {
      out.push_back('k');
      i += 2;
      continue;
    }
    out.push_back(lowerASCII(s[i]));
  }
  return out;
}

// A token goes into a request header as it stands: one with a line break or NUL (written
// raw or as a character reference) would add header lines, so it is passed over like an
// empty one.
bool usableToken(std::string_view token) {
  // The length 3 is given explicitly because the set holds a NUL, at which a view built from the
  // bare literal would end.
  return !token.empty() && token.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string metaToken(const Node& root) {
  std::string token;
  walk(root, [&](const Node& n) {
    // The callback cannot stop the walk, so once a token is held this test skips the remaining
    // nodes and the first usable one is kept. A meta with an unusable content leaves token empty,
    // and a later one can still supply it.
    if (!token.empty() || !n.isElement("meta")) return;
    const std::string name = lowerName(attr(n, "name"));
    if ((name == "csrf" || name == "_csrf" || name == "csrf-token" || name == "csrf_token") &&
        usableToken(attr(n, "content")))
      token = attr(n, "content");
  });
  return token;
}

// A token assigned in a script: marker, then the first "=" after it, then a quoted value.
std::string scriptToken(std::string_view body, std::string_view marker, char quote) {
  // With marker csrf_token and a double quote, the text csrf_token = "abc"; leaves rest starting
  // at the opening quote, close is 4, and the three characters from index 1 give abc. Only the
  // first occurrence of marker is tried; a wrong quote or a missing close yields an empty string,
  // which sends parseCSRFToken to its next marker.
  const std::size_t at = body.find(marker);
  if (at == std::string_view::npos) return {};
  const std::size_t eq = body.find('=', at);
  if (eq == std::string_view::npos) return {};
  const std::string_view rest = trimSpace(body.substr(eq + 1));
  if (rest.empty() || rest.front() != quote) return {};
  const std::size_t close = rest.find(quote, 1);
  if (close == std::string_view::npos || !usableToken(rest.substr(1, close - 1))) return {};
  return std::string(rest.substr(1, close - 1));
}

bool isNamed(const Node& n, std::string_view tag) { return n.isElement(tag) && !attr(n, "name").empty(); }

std::string selectValue(const Node& select) {
  std::string fallback;
  std::string selected;
  walk(select, [&](const Node& n) {
    if (!n.isElement("option")) return;
    std::string v = decodeEntities(attr(n, "value"));
    // The copy into fallback has to come before the move below, which gives v away. Fallback holds
    // the first non-empty value, while a later selected option replaces an earlier one.
    if (fallback.empty()) fallback = v;
    if (hasAttr(n, "selected")) selected = std::move(v);
  });
  return selected.empty() ? fallback : selected;
}

// Follows what a browser submits: an unticked checkbox or radio button sends nothing, and files
// and buttons are left out. Any other type counts, as does an input without one.
bool inputCounts(const Node& input) {
  const std::string_view type = attr(input, "type");
  if (type == "file" || type == "image" || type == "button" || type == "submit") return false;
  if (type == "checkbox" || type == "radio") return hasAttr(input, "checked");
  return true;
}

}  // namespace

std::string parseCSRFToken(const Page& page) {
  const Document& doc = page.document();
  if (std::string token = metaToken(doc.root()); !token.empty()) return token;
  struct Marker {
    std::string_view text;
    char quote;
  };
  // Tried in this order and matched case-sensitively. The last marker is also a substring of the
  // first, so the more specific names go ahead of it.
  static constexpr std::array<Marker, 4> kMarkers = {
      {{"csrf_token", '"'}, {"csrfToken", '"'}, {"CSRF_TOKEN", '\''}, {"_token", '"'}}};
  for (const Marker& m : kMarkers)
    if (std::string token = scriptToken(page.body(), m.text, m.quote); !token.empty()) return token;
  return {};
}

std::string extractCSRFInput(const Page& page) {
  const Document& doc = page.document();
  std::string token;
  walk(doc.root(), [&](const Node& n) {
    if (!token.empty() || !n.isElement("input") || attr(n, "name") != "_csrf") return;
    // The check runs on the decoded value, so a line break written as a character reference is
    // caught as well. A rejected value leaves token empty and the search continues.
    if (std::string value = decodeEntities(attr(n, "value")); usableToken(value)) token = std::move(value);
  });
  return token;
}

std::string extractTopicID(const Page& page) {
  const Document& doc = page.document();
  std::string id;
  walk(doc.root(), [&](const Node& n) {
    if (!id.empty() || !n.isElement("a")) return;
    const std::string_view href = attr(n, "href");
    const std::size_t at = href.find("/topic/");
    if (at == std::string_view::npos) return;
    // Seven is the length of "/topic/". For /topic/123?page=2 the rest is 123?page=2 and the cut
    // at the question mark gives 123; with no delimiter, find_first_of returns npos and substr
    // keeps everything.
    const std::string_view rest = href.substr(at + 7);
    id = std::string(rest.substr(0, rest.find_first_of("?&#")));
  });
  return id;
}

bool isLoginPage(const Page& page) {
  const Document& doc = page.document();
  return firstChild(doc.root(), [](const Node& form) {
           return form.isElement("form") && firstChild(form, [](const Node& n) {
                    // The type is lowered first, so a form whose input says Password is recognised
                    // too.
                    return n.isElement("input") && lowerName(attr(n, "type")) == "password";
                  });
         }) != nullptr;
}

Result<replyForm> parseReplyForm(const Page& page) {
  const Document& doc = page.document();
  // The form with the reply class wins wherever it is; only without one is a form holding a
  // textarea accepted.
  const Node* form = firstChild(doc.root(), [](const Node& n) { return n.isElement("form") && hasClass(n, "ajax-reply-form"); });
  if (!form)
    form = firstChild(doc.root(), [](const Node& n) {
      return n.isElement("form") && firstChild(n, [](const Node& c) { return c.isElement("textarea"); });
    });
  if (!form) return fail("未找到回复表单");

  replyForm out;
  out.action = attr(*form, "action");
  walk(*form, [&](const Node& n) {
    if (isNamed(n, "input")) {
      // Fields are keyed by name, so a repeated name keeps the value met last.
      if (inputCounts(n)) out.fields[std::string(attr(n, "name"))] = decodeEntities(attr(n, "value"));
    } else if (isNamed(n, "select")) {
      out.fields[std::string(attr(n, "name"))] = selectValue(n);
    } else if (isNamed(n, "textarea")) {
      const std::string name(attr(n, "name"));
      out.fields[name] = text(n);
      // The first named textarea becomes the content field; later ones are still collected as
      // ordinary fields.
      if (out.contentField.empty()) out.contentField = name;
    }
  });
  if (out.action.empty()) return fail("回复表单缺少 action");
  if (out.contentField.empty()) {
    // Reached only when the form has no named textarea. It looks among the fields collected above,
    // so it must follow the walk, and the earliest name in this list wins.
    for (const char* name : {"content", "message", "body", "reply"})
      if (out.fields.contains(name)) {
        out.contentField = name;
        break;
      }
  }
  if (out.contentField.empty()) return fail("回复表单缺少正文输入框");
  return out;
}

}  // namespace quorvan::parse
