#pragma once
// How the HTML parser's tokenizer cuts a page, for the markup check: tags with what the tree
// construction asks of their attributes, and where comments, raw text (<script>, <style>,
// <textarea> ...) and CDATA sections end. Each function reads from a position and returns
// where the token ends, as the tokenizer would; none allocates.
#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvan::parse::scan {

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// What the tree construction reads from a tag. A value written with a character reference is
// not decoded here: where the tree construction compares such a value, the tag says it is unsure.
struct Tag {
  std::size_t at = 0;     // offset of its "<"
  std::string_view name;  // as written
  // Its text from where the tokenizer began the token (after the last token it emitted, so
  // with any "</>" before it, which the tokenizer drops without a token) to its ">".
  std::string_view original;
  GumboTag tag = GUMBO_TAG_UNKNOWN;
  bool end = false;
  bool selfClosing = false;
  std::uint32_t attributes = 0;   // as written, repeated names included
  std::uint64_t signature = 0;    // of the distinct names and their values, in any order
  bool fontAttribute = false;     // color, face or size: a <font> that leaves foreign content
  bool typeHidden = false;        // type="hidden"
  bool htmlEncoding = false;      // encoding is text/html or application/xhtml+xml
  bool unsureValue = false;       // type or encoding written with a character reference
  bool references = false;        // some value holds "&": the signature is that of the source
};

// The name the tree construction compares when an end tag meets foreign elements, taken from
// a tag's original text: for an end tag (or a text that begins with "</") everything between
// "</" and ">", attributes included; for a start tag the name up to white space or "/".
std::string_view originalName(std::string_view original);

// Reads a tag from the first letter of its name (after "<" or "</"); returns the position after
// it, or npos when the page ends inside it (the tokenizer drops such a tag).
std::size_t readTag(std::string_view s, std::size_t nameStart, bool end, Tag& t);

// The end of a comment whose "<!--" ends at start: after its "-->" or "--!>", or the end of the
// page. "<!-->" and "<!--->" are whole comments.
std::size_t commentEnd(std::string_view s, std::size_t start);

// Where the text of a raw text element that began at from ends: at the "</" of its end tag (the
// name, then white space, "/" or ">"), or the end of the page. A script's text follows the
// escaping rules ("<!--" and a nested "<script>" hide an end tag).
std::size_t rawTextEnd(std::string_view s, std::size_t from, std::string_view name);
std::size_t scriptTextEnd(std::string_view s, std::size_t from);

// Where the position after a "<" that is text continues: the next "<" that starts a tag, an end
// tag, a comment or a bogus comment, or the end.
std::size_t nextMarkup(std::string_view s, std::size_t from);

// A character reference in text (the data state), from its "&", as far as the tree construction
// tells its character apart: white space (a line feed among it, which a <pre> may drop) or not.
// A numeric reference's value wraps as the parser's 32 bits do; a value the parser takes as
// negative is unsure. The named references of white space are "&Tab;" and "&NewLine;"; every
// other one, and an "&" that begins none, is text as its characters are.
struct CharRef {
  enum class Is : std::uint8_t { text, space, lineFeed, unsure };
  std::size_t length = 0;  // what the reference takes, "&" included; 0 when it is read as text
  Is is = Is::text;
};
CharRef charRef(std::string_view s, std::size_t amp);

}  // namespace quorvan::parse::scan
