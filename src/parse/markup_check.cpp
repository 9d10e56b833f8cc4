// The markup check: the page cut into tokens as the parser's tokenizer cuts them (markup_scan),
// each token handed to the model of the parser's tree construction (markup_model.h).
#include "parse/markup_check.h"

#include <gumbo.h>

#include "core/ascii_case.h"
#include "parse/markup_model.h"
#include "parse/markup_scan.h"

namespace quorvan::parse {
namespace {

using markup::Lex;
using markup::Model;
using scan::Tag;

// The text from `from` to the first `close` after it (or to the end of the page), and where the
// token ends: after the close, or at the end.
struct Enclosed {
  std::string_view inner;
  std::size_t after;
};
Enclosed enclosed(std::string_view s, std::size_t from, std::string_view close) {
  const std::size_t at = s.find(close, from);
  if (at == std::string_view::npos) return {s.substr(from), s.size()};
  return {s.substr(from, at - from), at + close.size()};
}

}  // namespace

MarkupCheck checkMarkup(std::string_view s, const MarkupLimits& limits, MarkupTrace* trace) {
  Model m(limits, trace);
  const std::size_t n = s.size();
  std::size_t i = 0;
  std::size_t tokenStart = 0;  // where the tokenizer begins the next token
  while (!m.stopped()) {
    // (A raw text element's text begins even at the end of the page: it is then empty.)
    if (m.lex() == Lex::plaintext) {
      // Everything after <plaintext> is text, in the insertion mode of the time.
      if (trace) trace->rawTexts.emplace_back(i, n);
      m.characters(s.substr(i), true);
      break;
    }
    if (m.lex() != Lex::data) {
      // The text of a raw text element, to its end tag (read next as a tag) or the end.
      const Lex lex = m.lex();
      const std::size_t end = lex == Lex::script ? scan::scriptTextEnd(s, i)
                                                 : scan::rawTextEnd(s, i, gumbo_normalized_tagname(m.lexTag()));
      if (trace) trace->rawTexts.emplace_back(i, end);
      m.rawText(end - i);
      m.backToData();
      i = tokenStart = end;
      continue;
    }
    if (i >= n) break;
    const std::size_t lt = scan::nextMarkup(s, i);
    if (lt > i) {
      m.characters(s.substr(i, lt - i));
      tokenStart = lt;
    }
    if (lt >= n || m.stopped()) break;
    i = lt;
    const char c = s[i + 1];
    if (isAlphaASCII(c) || (c == '/' && isAlphaASCII(s[i + 2]))) {
      Tag t;
      t.at = i;
      const bool end = c == '/';
      const std::size_t next = scan::readTag(s, i + (end ? 2 : 1), end, t);
      if (next == std::string_view::npos) break;  // the page ends inside the tag: dropped
      t.original = s.substr(tokenStart, next - tokenStart);
      i = tokenStart = next;
      if (end) {
        m.endTag(t);
      } else {
        m.startTag(t);
      }
    } else if (c == '/' && s[i + 2] == '>') {
      i += 3;
    } else if (c == '!' && s.substr(i + 2, 2) == "--") {
      const std::size_t end = scan::commentEnd(s, i + 4);
      if (trace) trace->comments.emplace_back(i, end);
      m.comment();
      i = tokenStart = end;
    } else if (c == '!' && scan::equalsIgnoreCase(s.substr(i + 2, 7), "DOCTYPE")) {
      const Enclosed doctype = enclosed(s, i + 9, ">");
      m.doctype(doctype.inner);
      i = tokenStart = doctype.after;
    } else if (c == '!' && m.currentForeign() && s.substr(i + 2, 7) == "[CDATA[") {
      const Enclosed cdata = enclosed(s, i + 9, "]]>");
      m.cdataText(cdata.inner);
      i = tokenStart = cdata.after;
    } else {
      // A bogus comment: "<!", "<?" or "</" and a character that starts no name, to ">".
      const std::size_t close = s.find('>', i + 2);
      const std::size_t end = close == std::string_view::npos ? n : close + 1;
      if (trace) trace->comments.emplace_back(i, end);
      m.comment();
      i = tokenStart = end;
    }
  }
  if (!m.stopped()) m.eof();
  return m.result();
}

}  // namespace quorvan::parse
