#include "term/layout.h"

#include <cstring>
#include <utf8proc.h>

#include "term/clusters.h"
#include "term/hyperlink.h"
#include "term/style.h"

#include "core/utf8_valid.h"

namespace quorvan::term {

namespace {

constexpr std::string_view kEllipsis = "\xe2\x80\xa6";

bool hasEsc(std::string_view s) { return !s.empty() && std::memchr(s.data(), kEsc, s.size()) != nullptr; }

// s without an escape sequence that the end of s cuts off (a lone ESC, a control sequence
// without its final byte, an OSC without its terminator): carried into a wrapped line, it
// would swallow the bytes that follow it there, such as the end of a hyperlink.
std::string_view withoutCutSequence(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != kEsc) {
      ++i;
      continue;
    }
    const std::size_t j = skipANSI(s, i);
    if (j < s.size()) {
      i = j;
      continue;
    }
    const std::string_view seq = s.substr(i);
    bool complete = seq.size() >= 2;
    if (complete && seq[1] == '[') {
      const auto last = static_cast<unsigned char>(seq.back());
      complete = seq.size() > 2 && last >= 64 && last <= 126;
    } else if (complete && seq[1] == ']') {
      complete = (seq.size() > 2 && seq.back() == '\x07') || (seq.size() > 3 && seq.ends_with(kST.view()));
    }
    return complete ? s : s.substr(0, i);
  }
  return s;
}

}  // namespace

// Widths as glibc's wcwidth counts them (Debian 12: glibc 2.36), which is what xterm and tmux
// draw: Unicode's East Asian Width W and F and the emoji with emoji presentation take two
// cells, combining marks, the zero-width joiner and the variation selectors none, everything
// else one. The data comes from utf8proc; where it counts otherwise than glibc, glibc wins:
// spacing marks and the prepended concatenation marks take a cell (utf8proc counts every
// mark as zero; the wide ones, U+302E, U+302F, U+16FF0 and U+16FF1, take two), the vowels and
// final consonants of conjoining Hangul none (they join the syllable before them), and
// U+3248-U+324F and the Yijing hexagrams two. Characters newer than glibc's Unicode 14 take
// utf8proc's widths (Unicode 15 in Debian 12's utf8proc 2.8).
//
// Each code point counts on its own, so that every width is a sum. Terminals disagree about
// sequences; this follows glibc and tmux: an emoji followed by U+FE0F keeps its own width
// (❤️ is one cell, ⭐ two), a skin-tone modifier takes its own two cells after the emoji (👍🏽
// is four), and a regional indicator takes one, a flag pair two. A zero-width-joiner
// sequence is the sum of its emoji (👨‍👩‍👧 is six), as glibc and xterm count it; tmux 3.3 and
// kitty draw it as one two-cell character.
int runeWidth(char32_t r) {
  // ASCII, DEL and the C1 controls (which the sanitizer replaces with U+FFFD before drawing).
  if (r < 0xA0) return 1;
  // Han, CJK punctuation and full-width forms first: the bulk of the text this client shows.
  if ((r >= 0x4E00 && r <= 0x9FFF) || (r >= 0x3000 && r <= 0x3029) || (r >= 0xFF01 && r <= 0xFF60)) return 2;
  // Surrogates and values past Unicode are drawn as U+FFFD.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return 1;
  if ((r >= 0x302E && r <= 0x302F) || (r >= 0x3248 && r <= 0x324F) || (r >= 0x4DC0 && r <= 0x4DFF) ||
      (r >= 0x16FF0 && r <= 0x16FF1)) {
    return 2;
  }
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(r));
  // Unassigned code points of the blocks that Unicode keeps for ideographs are wide, as
  // EastAsianWidth.txt lists them (utf8proc gives every unassigned code point one cell).
  if (p->category == UTF8PROC_CATEGORY_CN &&
      ((r >= 0x3400 && r <= 0x4DBF) || (r >= 0xF900 && r <= 0xFAFF) || (r >= 0x20000 && r <= 0x2FFFD) ||
       (r >= 0x30000 && r <= 0x3FFFD))) {
    return 2;
  }
  if (p->category == UTF8PROC_CATEGORY_MC) return 1;
  if (p->category == UTF8PROC_CATEGORY_CF && p->boundclass == UTF8PROC_BOUNDCLASS_PREPEND) return 1;
  if (p->boundclass == UTF8PROC_BOUNDCLASS_V || p->boundclass == UTF8PROC_BOUNDCLASS_T) return 0;
  return p->charwidth;
}

std::size_t skipANSI(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) return i + 1;
  char next = s[i + 1];
  if (next == '[') {
    for (std::size_t j = i + 2; j < s.size(); ++j) {
      auto b = static_cast<unsigned char>(s[j]);
      if (b >= 64 && b <= 126) return j + 1;
    }
    return s.size();
  }
  if (next == ']') {
    for (std::size_t j = i + 2; j < s.size(); ++j) {
      if (s[j] == '\x07') return j + 1;
      if (s[j] == kEsc && j + 1 < s.size() && s[j + 1] == '\\') return j + 2;
    }
    return s.size();
  }
  // ESC and one other character: a whole one, so that a sequence never ends inside UTF-8.
  if (static_cast<unsigned char>(next) >= 0x80) return i + 1 + decodeRune(s, i + 1).len;
  return i + 2;
}

int cellWidth(std::string_view s) {
  int w = 0;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b == kEsc) {
        i = skipANSI(s, i);
        continue;
      }
      ++w;
      ++i;
      continue;
    }
    Rune r = decodeRune(s, i);
    w += runeWidth(r.cp);
    i += r.len;
  }
  return w;
}

bool osc8State(std::string_view seq, bool openBefore) {
  if (!seq.starts_with(kLinkOpenStart.view())) return openBefore;
  std::string_view rest = seq.substr(kLinkOpenStart.size());
  if (rest.ends_with(kST.view())) rest.remove_suffix(kST.size());
  if (rest.ends_with('\x07')) rest.remove_suffix(1);
  return !rest.empty();
}

std::string clipRunes(std::string_view s, int width) {
  if (width < 1) return {};
  if (cellWidth(s) <= width) return std::string(s);
  std::string out;
  out.reserve(std::size_t(width) + 16);
  bool linkOpen = false;
  bool sawEsc = false;
  int used = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == kEsc) {
      sawEsc = true;
      std::size_t j = skipANSI(s, i);
      std::string_view seq = s.substr(i, j - i);
      out.append(seq);
      linkOpen = osc8State(seq, linkOpen);
      i = j;
      continue;
    }
    Rune r = decodeRune(s, i);
    used += runeWidth(r.cp);
    if (used > width - 1) break;
    copyRune(out, s, i, r);
    i += r.len;
  }
  if (linkOpen) out.append(kLinkClose);
  out.append(kEllipsis);
  // Escapes after the cut were dropped, so a colour set before it may still be on.
  if (sawEsc || hasEsc(s.substr(i))) out.append(kReset);
  return out;
}

std::string spaces(int n) { return n > 0 ? std::string(std::size_t(n), ' ') : std::string(); }

std::string padRunes(std::string_view s, int width) {
  int w = cellWidth(s);
  if (w <= width) {
    std::string out;
    out.reserve(s.size() + std::size_t(width - w));
    out.append(s);
    out.append(std::size_t(width - w), ' ');
    return out;
  }
  std::string out = clipRunes(s, width);
  int cw = cellWidth(out);
  if (cw < width) out.append(std::size_t(width - cw), ' ');
  return out;
}

std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = s.find('\n', start);
    if (nl == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, nl - start));
    start = nl + 1;
  }
}

namespace {

// Wraps one non-empty paragraph of valid UTF-8 without a cut-off escape sequence at its end.
// Escape sequences are kept whole and take no cells; a hyperlink that is open at a cut is
// closed at the end of the line and opened again on the next one.
void wrapParagraph(std::string_view p, int width, std::vector<std::string>& lines) {
  const std::size_t n = p.size();
  std::size_t start = 0;
  std::string_view carriedLink;  // opening sequence to repeat at the start of the next line
  for (;;) {
    bool link = !carriedLink.empty();
    std::string_view opener = carriedLink;
    auto track = [&](std::string_view seq) {
      bool now = osc8State(seq, link);
      if (now && seq.starts_with(kLinkOpenStart.view())) opener = seq;
      link = now;
    };
    int sum = 0;
    std::size_t runes = 0;
    std::size_t spaceAt = 0, spaceRune = 0;  // last space that still fitted, as byte and rune index
    bool linkAtSpace = false;
    std::string_view openerAtSpace;
    // Where the last character (grapheme cluster) began: a hard break goes there rather than
    // into the character, so that a flag or an emoji with its skin tone is never split.
    ClusterBreaks breaks;
    std::size_t clusterAt = start, clusterRune = 0;
    bool linkAtCluster = link;
    std::string_view openerAtCluster = opener;
    bool overflow = false;
    std::size_t cut = n;
    std::size_t i = start;
    while (i < n) {
      if (p[i] == kEsc) {
        std::size_t j = skipANSI(p, i);
        track(p.substr(i, j - i));
        i = j;
        continue;
      }
      Rune r = decodeRune(p, i);
      const bool clusterBegins = breaks.before(r.cp);
      sum += runeWidth(r.cp);
      if (sum > width) {
        overflow = true;
        if (runes == 0) {
          cut = i + r.len;  // wider than the whole line: it stands alone
        } else if (spaceRune >= 1) {
          cut = spaceAt;
          link = linkAtSpace;
          opener = openerAtSpace;
        } else if (!clusterBegins && clusterRune >= 1) {
          cut = clusterAt;
          link = linkAtCluster;
          opener = openerAtCluster;
        } else {
          cut = i;  // before this character, or inside one wider than the whole line
        }
        break;
      }
      if (clusterBegins) {
        clusterAt = i;
        clusterRune = runes;
        linkAtCluster = link;
        openerAtCluster = opener;
      }
      if (r.cp == U' ') {
        spaceAt = i;
        spaceRune = runes;
        linkAtSpace = link;
        openerAtSpace = opener;
      }
      ++runes;
      i += r.len;
    }
    std::string line;
    line.reserve(cut - start + carriedLink.size() + kLinkClose.size());
    line.append(carriedLink);
    line.append(p.substr(start, cut - start));
    if (!overflow) {
      lines.push_back(std::move(line));
      return;
    }
    std::size_t next = cut;
    while (next < n && p[next] == ' ') ++next;
    // A rest of only spaces and escape sequences makes no line of its own: its sequences (a reset,
    // a link's end) stay with this line and the spaces are dropped as at any cut.
    std::size_t k = next;
    while (k < n && (p[k] == ' ' || p[k] == kEsc)) k = p[k] == ' ' ? k + 1 : skipANSI(p, k);
    if (k >= n) {
      for (std::size_t j = next; j < n;) {
        if (p[j] == ' ') {
          ++j;
          continue;
        }
        std::size_t e = skipANSI(p, j);
        line.append(p.substr(j, e - j));
        track(p.substr(j, e - j));
        j = e;
      }
    }
    if (link) line.append(kLinkClose);
    lines.push_back(std::move(line));
    if (k >= n) return;
    carriedLink = link ? opener : std::string_view();
    start = next;
  }
}

}  // namespace

std::vector<std::string> wrapCells(std::string_view s, int width) {
  std::vector<std::string> lines;
  if (width < 1) {
    lines.emplace_back();
    return lines;
  }
  std::string repaired;
  for (std::string_view para : splitLines(s)) {
    if (hasEsc(para)) para = withoutCutSequence(para);
    if (para.empty()) {
      lines.emplace_back();
      continue;
    }
    if (repairUTF8(para, repaired)) para = repaired;
    wrapParagraph(para, width, lines);
  }
  return lines;
}

std::string stripANSI(std::string_view s) {
  if (!hasEsc(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t e = s.find(kEsc, i);
    if (e == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, e - i));
    i = skipANSI(s, e);
  }
  return out;
}

}  // namespace quorvan::term
