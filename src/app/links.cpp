// Site links on screen: the origin, absolute links, and OSC 8 hyperlinks inside lines.
#include <re2/re2.h>

#include <algorithm>

#include "app/links.h"
#include "app/state.h"
#include "client/config.h"
#include "term/hyperlink.h"

namespace quorvan::app {
namespace {

std::string_view trimTrailingSlashes(std::string_view s) {
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A link as the pattern matched it, without what ends the sentence around it: a final ".", ",",
// ";", ":", "!" or "?", and a final ")" that closes no "(" inside the link.
std::string_view linkWithoutTrail(std::string_view m) {
  while (!m.empty()) {
    const char last = m.back();
    if (std::string_view(".,;:!?").find(last) != std::string_view::npos) {
      m.remove_suffix(1);
    } else if (last == ')' && std::ranges::count(m, ')') > std::ranges::count(m, '(')) {
      m.remove_suffix(1);
    } else {
      break;
    }
  }
  return m;
}

// Something follows the scheme or the site path's prefix.
bool isLink(std::string_view m) {
  for (std::string_view prefix : {"https://", "http://", "/topic/", "/user/"})
    if (startsWith(m, prefix)) return m.size() > prefix.size();
  return false;
}

// Calls fn(out, match) for every non-overlapping match of urlRe, leftmost first, and copies
// the text between matches unchanged.
template <class Fn>
std::string replaceLinks(std::string_view text, Fn fn) {
  const RE2& re = urlRe();
  std::string out;
  std::size_t pos = 0;
  re2::StringPiece m;
  while (pos < text.size() &&
         re.Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), RE2::UNANCHORED, &m, 1)) {
    const auto start = static_cast<std::size_t>(m.data() - text.data());
    const std::string_view link = linkWithoutTrail(std::string_view(m.data(), m.size()));
    if (out.empty()) out.reserve(text.size() + 64);
    out.append(text.substr(pos, start - pos));
    if (isLink(link)) {
      fn(out, link);
    } else {
      out.append(link);  // a scheme or a path prefix with nothing after it
    }
    pos = start + link.size();
    if (link.empty()) {  // cannot happen with this pattern, but never loop on an empty match
      if (pos < text.size()) out.push_back(text[pos]);
      ++pos;
    }
  }
  if (pos == 0) return std::string(text);
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace

bool mayHoldLink(std::string_view text) {
  return text.find("://") != std::string_view::npos || text.find("/topic/") != std::string_view::npos ||
         text.find("/user/") != std::string_view::npos;
}

const RE2& urlRe() {
  // The characters a URL may hold unencoded: printable ASCII but for quotes, angle brackets,
  // the backslash and "]" (which closes the bracket a link is often written in). CJK text,
  // full-width punctuation and white space end it.
  static const RE2 re(R"((?:https?://|/(?:topic|user)/)[!#-;=?-\[\^-~]+)");
  return re;
}

std::string App::baseURL() const {
  if (siteClient == nullptr) return std::string(trimTrailingSlashes(core::kDefaultSiteOrigin));
  return std::string(trimTrailingSlashes(siteClient->BaseURL()));
}

std::string App::absoluteURL(std::string_view link) const {
  if (startsWith(link, "http://") || startsWith(link, "https://")) return std::string(link);
  if (startsWith(link, "/")) return baseURL() + std::string(link);
  return std::string(link);
}

std::string App::absoluteURLRefs(std::string_view text) const { return absoluteURLRefsOn(text, baseURL()); }

std::string absoluteURLRefsOn(std::string_view text, std::string_view base) {
  return replaceLinks(text, [&](std::string& out, std::string_view m) {
    if (startsWith(m, "/topic/") || startsWith(m, "/user/")) out.append(base);
    out.append(m);
  });
}

std::string linkifyLine(std::string_view line, std::string_view base) {
  base = trimTrailingSlashes(base);
  return replaceLinks(line, [&](std::string& out, std::string_view m) {
    std::string target;
    if (startsWith(m, "/")) target.append(base);
    target.append(m);
    term::appendLink(out, target, target);
  });
}

}  // namespace quorvan::app
