/*
 * Cuts HTML source into tokens by offset, without building a tree or copying text: the names it
 * stores are views into the page, which must outlive them. The scanners are small state machines
 * that take the page and a start offset and return where the token ends. readTag also fills a Tag,
 * passing each attribute to AttributeReader, which folds it into counts, flags and a hash. The
 * scanners keep no state between calls, so the caller must pick the right one for the text at
 * hand.
 */
#include "parse/markup_scan.h"

#include <cstring>

#include "core/ascii_case.h"
#include "core/decimal.h"

namespace quorvan::parse::scan {
namespace {

// FNV-1a with 64 bits. With fold set, letters are lowered first, so names that differ only in case
// hash alike. The cast to unsigned char keeps a byte above 0x7f from being sign-extended over the
// upper bits of h.
std::uint64_t hashOf(std::string_view s, bool fold) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(fold ? lowerASCII(c) : c);
    h *= 1099511628211ull;
  }
  return h;
}

// The tokenizer keeps the first of attributes with the same name and drops the others; the
// formatting list compares attributes as a set. Tags with very many attributes are only hashed
// as written (a different signature only keeps more formatting elements, never fewer).
constexpr std::uint32_t kDistinctCheck = 64;

struct AttributeReader {
  Tag& t;
  std::string_view names[kDistinctCheck];

  // Counts an attribute first, then decides whether it matters. For x=1 X=2 the second call finds
  // "x" in slot 0 and returns, so attributes is 2 while signature and the flags come from x=1
  // alone.
  void add(std::string_view name, std::string_view value) {
    const std::uint32_t k = t.attributes++;
    if (k < kDistinctCheck) {
      for (std::uint32_t i = 0; i < k; ++i)
        if (equalsIgnoreCase(names[i], name)) return;  // dropped by the tokenizer
      // The slot of a dropped repeat stays empty. That is harmless to later searches, because
      // readTag passes names of at least one character and an empty slot equals none of them.
      names[k] = name;
    } else if (equalsIgnoreCase(name, "type") || equalsIgnoreCase(name, "encoding")) {
      t.unsureValue = true;  // perhaps a repeat the tokenizer drops
    }
    // A sum, so that the order does not count.
    t.signature += hashOf(name, true) * 31 + hashOf(value, false);
    if (equalsIgnoreCase(name, "color") || equalsIgnoreCase(name, "face") || equalsIgnoreCase(name, "size"))
      t.fontAttribute = true;
    // Any "&" counts, even one that begins no valid reference, so the flag can be set too often
    // but does not miss a reference.
    const bool reference = value.find('&') != std::string_view::npos;
    if (reference) t.references = true;
    if (equalsIgnoreCase(name, "type")) {
      // The comparison below sees the source text: type="hid&#100;en" does not equal "hidden"
      // here, so it is marked unsure instead of being taken as a plain mismatch.
      if (reference) t.unsureValue = true;
      if (equalsIgnoreCase(value, "hidden")) t.typeHidden = true;
    }
    if (equalsIgnoreCase(name, "encoding")) {
      if (reference) t.unsureValue = true;
      if (equalsIgnoreCase(value, "text/html") || equalsIgnoreCase(value, "application/xhtml+xml")) t.htmlEncoding = true;
    }
  }
};

// Whether "</name" and white space, "/" or ">" begin at at.
bool endTagAt(std::string_view s, std::size_t at, std::string_view name) {
  if (s.substr(at, 2) != "</") return false;
  const std::size_t n = at + 2;
  if (n + name.size() >= s.size()) return false;  // the name must be followed by something
  if (!equalsIgnoreCase(s.substr(n, name.size()), name)) return false;
  // The character after the name decides: "</scripts>" does not end a script, since "s" follows
  // the six letters that match.
  const char after = s[n + name.size()];
  return isSpace(after) || after == '/' || after == '>';
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
  return true;
}

// Expects text that runs from "<" to ">" and cuts both off unchecked; under three characters gives
// an empty name. "</a b>" gives "a b", "<br/>" gives "br", and "</><a>" gives "><a", because the
// second character alone selects the end tag branch.
std::string_view originalName(std::string_view t) {
  if (t.size() < 3) return {};
  if (t[1] == '/') return t.substr(2, t.size() - 3);
  t = t.substr(1, t.size() - 2);
  // A vertical tab ends the name here, though isSpace does not count it as white space.
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\v' || t[i] == '\f' || t[i] == '\r' || t[i] == '/')
      return t.substr(0, i);
  return t;
}

// Pass a fresh Tag: attributes and signature are added to and flags are only ever set. The fields
// at and original are not written here and are left to the caller. When npos is returned, t may be
// partly filled.
std::size_t readTag(std::string_view s, std::size_t i, bool end, Tag& t) {
  const std::size_t n = s.size();
  const std::size_t nameStart = i;
  while (i < n && !isSpace(s[i]) && s[i] != '/' && s[i] != '>') ++i;
  t.name = s.substr(nameStart, i - nameStart);
  // The length goes along because the view into the page has no terminating zero.
  t.tag = gumbo_tagn_enum(t.name.data(), static_cast<unsigned>(t.name.size()));
  t.end = end;

  enum class St { beforeName, name, afterName, beforeValue, unquoted, afterQuoted, selfClosing };
  St st = St::beforeName;
  AttributeReader attrs{t, {}};
  std::string_view name;
  std::size_t nameAt = 0;
  std::size_t valueStart = 0;
  const auto finish = [&](std::string_view value) { attrs.add(name, value); };
  while (i < n) {
    const char c = s[i];
    switch (st) {
      case St::beforeName:
        if (isSpace(c)) {
          ++i;
        } else if (c == '/') {
          st = St::selfClosing;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          // The first character belongs to the name whatever it is, so <a =b> has one attribute
          // named "=b". This also guarantees that no name is empty.
          nameAt = i++;
          st = St::name;
        }
        break;
      case St::name:
        if (isSpace(c) || c == '/' || c == '>' || c == '=') {
          name = s.substr(nameAt, i - nameAt);
          if (c == '=') {
            st = St::beforeValue;
            ++i;
          } else if (isSpace(c)) {
            st = St::afterName;
            ++i;
          } else {
            // i stays on the "/" or ">", so that beforeName reads it again and ends the tag or
            // looks for "/>".
            finish({});
            st = St::beforeName;
          }
        } else {
          ++i;
        }
        break;
      case St::afterName:
        if (isSpace(c)) {
          ++i;
        } else if (c == '=') {
          st = St::beforeValue;
          ++i;
        } else {
          // In <input disabled type=x> the "t" shows that "disabled" has no value. It is read
          // again as the start of the next name.
          finish({});
          st = St::beforeName;
        }
        break;
      case St::beforeValue:
        if (isSpace(c)) {
          ++i;
        } else if (c == '"' || c == '\'') {
          const std::size_t close = s.find(c, i + 1);
          // Without the closing quote the rest of the page belongs to the value, so the tag has no
          // end.
          if (close == std::string_view::npos) return std::string_view::npos;
          finish(s.substr(i + 1, close - i - 1));
          st = St::afterQuoted;
          i = close + 1;
        } else if (c == '>') {
          finish({});
          return i + 1;
        } else {
          valueStart = i;
          st = St::unquoted;
        }
        break;
      case St::unquoted:
        // A "/" does not end an unquoted value: <a b=c/> has the value "c/" and is not
        // self-closing.
        if (isSpace(c) || c == '>') {
          finish(s.substr(valueStart, i - valueStart));
          st = St::beforeName;
        } else {
          ++i;
        }
        break;
      case St::afterQuoted:
        if (c == '/') {
          st = St::selfClosing;
          ++i;
        } else if (c == '>') {
          return i + 1;
        } else {
          st = St::beforeName;  // white space is skipped there; anything else starts a name
        }
        break;
      case St::selfClosing:
        if (c == '>') {
          t.selfClosing = true;
          return i + 1;
        }
        // A "/" without ">" right after it is ignored and the character is read again, so <br//>
        // still ends as self-closing through its second slash.
        st = St::beforeName;
        break;
    }
  }
  return std::string_view::npos;
}

std::size_t commentEnd(std::string_view s, std::size_t i) {
  enum class St { start, startDash, text, endDash, end, bang };
  St st = St::start;
  const std::size_t n = s.size();
  while (i < n) {
    const char c = s[i++];
    switch (st) {
      case St::start:
      case St::startDash:
        if (c == '>') return i;
        // Dashes directly after "<!--" can already close the comment: one dash leads to startDash,
        // a second to end, and ">" is accepted in both.
        st = c == '-' ? (st == St::start ? St::startDash : St::end) : St::text;
        break;
      case St::text: {
        // The search starts at i - 1, the character just consumed, because that one may itself be
        // the dash.
        const void* dash = std::memchr(s.data() + i - 1, '-', n - (i - 1));
        if (!dash) return n;
        i = static_cast<std::size_t>(static_cast<const char*>(dash) - s.data()) + 1;
        st = St::endDash;
        break;
      }
      case St::endDash:
        st = c == '-' ? St::end : St::text;
        break;
      case St::end:
        if (c == '>') return i;
        // Further dashes stay in end, so "--->" closes the comment as "-->" does.
        st = c == '!' ? St::bang : c == '-' ? St::end : St::text;
        break;
      case St::bang:
        if (c == '>') return i;
        // A dash after "--!" counts as the first of a new pair, so "--!-->" closes the comment.
        st = c == '-' ? St::endDash : St::text;
        break;
    }
  }
  return n;
}

// Returns the offset of the "<" and not the position after the tag, so the end tag is still there
// to be read. A "</" with another name is passed over as text.
std::size_t rawTextEnd(std::string_view s, std::size_t from, std::string_view name) {
  for (std::size_t at = s.find("</", from); at != std::string_view::npos; at = s.find("</", at + 1))
    if (endTagAt(s, at, name)) return at;
  return s.size();
}

// Tracks three levels: plain data, escaped after "<!--", and double escaped after a "<script"
// inside that. In "<!--<script></script></script>" the first end tag only leads back to escaped;
// the second ends the text.
std::size_t scriptTextEnd(std::string_view s, std::size_t i) {
  enum class St { data, escaped, escapedDash, escapedDashDash, doubleEscaped, doubleDash, doubleDashDash };
  St st = St::data;
  const std::size_t n = s.size();
  // The letters of a tag name at p (lower case compared with "script"), and what follows them.
  const auto isScriptName = [&](std::size_t p, std::size_t& after) {
    std::size_t q = p;
    while (q < n && isAlphaASCII(s[q])) ++q;
    after = q;
    return equalsIgnoreCase(s.substr(p, q - p), "script");
  };
  while (i < n) {
    const char c = s[i];
    switch (st) {
      case St::data: {
        const std::size_t lt = s.find('<', i);
        if (lt == std::string_view::npos) return n;
        if (endTagAt(s, lt, "script")) return lt;
        if (s.substr(lt + 1, 3) == "!--") {
          // The dashes of "<!--" count towards a closing "-->", so "<!-->" returns to data at
          // once.
          st = St::escapedDashDash;
          i = lt + 4;
        } else {
          i = lt + 1;
        }
        break;
      }
      case St::escaped:
      case St::escapedDash:
      case St::escapedDashDash:
        if (c == '-') {
          st = st == St::escaped ? St::escapedDash : St::escapedDashDash;
          ++i;
        } else if (c == '<') {
          if (endTagAt(s, i, "script")) return i;
          std::size_t after = 0;
          if (i + 1 < n && isAlphaASCII(s[i + 1]) && isScriptName(i + 1, after)) {
            if (after >= n) return n;
            const char d = s[after];
            if (isSpace(d) || d == '/' || d == '>') {
              st = St::doubleEscaped;
              i = after + 1;
              break;
            }
          }
          st = St::escaped;
          ++i;
        } else if (c == '>' && st == St::escapedDashDash) {
          st = St::data;
          ++i;
        } else {
          st = St::escaped;
          ++i;
        }
        break;
      case St::doubleEscaped:
      case St::doubleDash:
      case St::doubleDashDash:
        if (c == '-') {
          st = st == St::doubleEscaped ? St::doubleDash : St::doubleDashDash;
          ++i;
        } else if (c == '<') {
          ++i;
          st = St::doubleEscaped;
          if (i < n && s[i] == '/') {
            std::size_t after = 0;
            const bool script = isScriptName(i + 1, after);
            if (after >= n) return n;
            const char d = s[after];
            if (isSpace(d) || d == '/' || d == '>') {
              st = script ? St::escaped : St::doubleEscaped;
              i = after + 1;
            } else {
              // The character that broke off the name is read again, as it may be a "-" of a
              // closing "-->" or another "<".
              i = after;
            }
          }
        } else if (c == '>' && st == St::doubleDashDash) {
          st = St::data;
          ++i;
        } else {
          st = St::doubleEscaped;
          ++i;
        }
        break;
    }
  }
  return n;
}

std::size_t nextMarkup(std::string_view s, std::size_t from) {
  const std::size_t n = s.size();
  for (std::size_t at = s.find('<', from); at != std::string_view::npos; at = s.find('<', at + 1)) {
    if (at + 1 >= n) return n;
    const char c = s[at + 1];
    // A "<" before a space or digit is text, as in "a < b". "</" needs one more character, of any
    // kind, so at the very end of the page it is text too.
    if (isAlphaASCII(c) || c == '!' || c == '?' || (c == '/' && at + 2 < n)) return at;
  }
  return n;
}

CharRef charRef(std::string_view s, std::size_t amp) {
  const std::size_t n = s.size();
  std::size_t i = amp + 1;
  if (i >= n) return {};
  if (s[i] != '#') {
    // The match is exact in case and needs the semicolon. The length adds one for the "&", so
    // "&Tab;" takes 5.
    for (std::string_view name : {std::string_view("Tab;"), std::string_view("NewLine;")})
      if (s.substr(i, name.size()) == name)
        return {1 + name.size(), name[0] == 'T' ? CharRef::Is::space : CharRef::Is::lineFeed};
    return {};
  }
  ++i;
  const bool hex = i < n && (s[i] == 'x' || s[i] == 'X');
  if (hex) ++i;
  auto digit = [&](char c) { return digitValue(c, hex); };
  if (i >= n || digit(s[i]) < 0) return {};  // no digits: "&" and what follows are text
  std::uint32_t value = 0;  // wrapping as the parser's does
  for (; i < n && digit(s[i]) >= 0; ++i) value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit(s[i]));
  // The semicolon is optional but counted when present: "&#10;" has length 5, and "&#10" before a
  // space has 4.
  if (i < n && s[i] == ';') ++i;
  CharRef r{i - amp, CharRef::Is::text};
  // The test is on the wrapped value: 4294967306 is 2^32 + 10, wraps to 10 and is a line feed.
  // From 0x80000000 up, a signed 32-bit reading would be negative.
  if (value > 0x7fffffffu) r.is = CharRef::Is::unsure;
  else if (value == '\n') r.is = CharRef::Is::lineFeed;
  else if (value == '\t' || value == '\f' || value == '\r' || value == ' ') r.is = CharRef::Is::space;
  return r;
}

}  // namespace quorvan::parse::scan
