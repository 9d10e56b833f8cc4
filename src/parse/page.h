#pragma once
// A page body as the page readers take it: parsed once, when first read. The client reads a
// site answer with Page::read, under the markup check (run once per page: its refusal is the
// error) and a watch (the user's stop keys and a time limit end the parser early); every
// reader of that answer then uses the same document. A Page made straight from a text (tests,
// pure uses) is parsed without a watch when first read.
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"
#include "parse/parse_watch.h"

namespace quorvan::parse {

class Document;

class Page {
 public:
  // The body is not copied: it must outlive the page.
  Page(std::string_view body);
  Page(const std::string& body) : Page(std::string_view(body)) {}
  Page(const char* body) : Page(std::string_view(body)) {}
  ~Page();
  Page(Page&&) noexcept;
  Page& operator=(Page&&) noexcept;

  // Checks and parses the body now: the check's refusal, or why the watch ended the parse
  // ("context canceled" when the user stopped it), is the error.
  static Result<Page> read(std::string_view body, const ParseBudget& budget);

  std::string_view body() const { return body_; }
  const Document& document() const;

 private:
  std::string_view body_;
  mutable std::unique_ptr<Document> doc_;
};

}  // namespace quorvan::parse
