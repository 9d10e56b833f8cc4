// A post body sent as an HTML fragment, read as a topic page's post body is.
#include <string>

#include "parse/dom.h"
#include "parse/readers.h"

namespace quorvan::parse {

Result<std::string> fragmentText(std::string_view html, const ParseBudget& budget) {
  // In the block a topic page holds a post's body in, so that it ends the same way; read from
  // the implied body, so that markup after an end tag that closes the block is read too.
  std::string wrapped;
  wrapped.reserve(html.size() + 11);
  wrapped += "<div>";
  wrapped += html;
  wrapped += "</div>";
  auto page = Page::read(wrapped, budget);
  if (!page) return std::unexpected(page.error());
  const Node& root = page->document().root();
  const Node* body = firstChild(root, [](const Node& n) { return n.isElement("body"); });
  return contentText(body ? *body : root);
}

}  // namespace quorvan::parse
