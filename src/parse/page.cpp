/*
 * Fills one cached tree by two routes: read() checks and parses at once, passing on either step's
 * error, while document() parses on first use and keeps the result.
 */
#include "parse/page.h"

#include "parse/dom.h"
#include "parse/markup_check.h"

namespace quorvan::parse {

Page::Page(std::string_view body) : body_(body) {}
Page::~Page() = default;
Page::Page(Page&&) noexcept = default;
Page& Page::operator=(Page&&) noexcept = default;

Result<Page> Page::read(std::string_view body, const ParseBudget& budget) {
  const MarkupCheck check = checkMarkup(body);
  if (!check.status) return std::unexpected(check.status.error());
  ParseWatch watch(budget);
  Document doc = Document::parse(body, check, &watch, Document::Builder::any, Document::Texts::inBody);
  if (!doc.status()) return std::unexpected(doc.status().error());
  Page page(body);
  // The document lives on the heap, so a reference from document() stays good when the Page is
  // moved.
  page.doc_ = std::make_unique<Document>(std::move(doc));
  return page;
}

const Document& Page::document() const {
  if (!doc_) {
    doc_ = std::make_unique<Document>(
        Document::parse(body_, MarkupLimits{}, 0, Document::Builder::any, Document::Texts::inBody));
  }
  return *doc_;
}

}  // namespace quorvan::parse
