// A post body sent as an HTML fragment, read as a topic page's post body is.
#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::parse {

Result<std::string> fragmentText(std::string_view html, const ParseBudget& budget) {
  auto page = Page::read(html, budget);
  if (!page) return std::unexpected(page.error());
  const Node& root = page->document().root();
  // The parser puts the fragment into an implied body; the body is read like the element that
  // holds a post's body on a topic page.
  const Node* body = firstChild(root, [](const Node& n) { return n.isElement("body"); });
  return contentText(body ? *body : root);
}

}  // namespace quorvan::parse
