/*
 * Searches items and rendered rows for a text, with ASCII letters matched in either case, and
 * steps through the results. The search text becomes a Needle, and findFolded does the comparing
 * for lists and rows alike. The list searches go through hitsOf, which yields ascending indexes;
 * firstHitFrom relies on that order for its binary search, and stepHit then moves by position
 * within such a list. Rows that carry escape sequences are first reduced to plain text with a map
 * of byte positions, so that a match found in the text can be marked at the right place in the
 * row.
 */
#include "app/find.h"

#include <algorithm>

#include "core/ascii_case.h"

namespace quorvan::app {

namespace {

constexpr char kEsc = '\x1b';

// Where the next occurrence of needle (in lower case when fold) starts in text from from on.
std::size_t findFolded(std::string_view text, std::string_view needle, bool fold, std::size_t from) {
  // A needle without letters has no case, so the plain search gives the same answer.
  if (!fold) return text.find(needle, from);
  const std::size_t n = needle.size();
  if (n == 0) return from <= text.size() ? from : std::string_view::npos;
  const char first = needle[0];
  // The needle's first byte is compared in both cases up front, so a position that cannot match is
  // dropped before any folding: for 'q' the other case is 'Q'.
  const char firstUpper = isAlphaASCII(first) ? static_cast<char>(first - 'a' + 'A') : first;
  for (std::size_t i = from; i + n <= text.size(); ++i) {
    const char c = text[i];
    if (c != first && c != firstUpper) continue;
    std::size_t k = 1;
    while (k < n && lowerASCII(text[i + k]) == needle[k]) ++k;
    if (k == n) return i;
  }
  return std::string_view::npos;
}

// The needle as findFolded takes it.
struct Needle {
  // Must stay declared before fold: members are initialized in this order, and fold is computed
  // from the lowered text.
  std::string text;
  bool fold = false;
  explicit Needle(std::string_view s)
      : text(lowerASCII(s)), fold(std::any_of(text.begin(), text.end(), [](char c) { return isAlphaASCII(c); })) {}
  bool in(std::string_view haystack) const { return findFolded(haystack, text, fold, 0) != std::string_view::npos; }
};

// The end of the control sequence that starts at line[i] (an ESC): CSI to its final byte, OSC to
// BEL or ST, any other escape two bytes.
std::size_t sequenceEnd(std::string_view line, std::size_t i) {
  if (i + 1 >= line.size()) return line.size();
  const char kind = line[i + 1];
  if (kind == '[') {
    std::size_t k = i + 2;
    while (k < line.size() && !(line[k] >= 0x40 && line[k] <= 0x7e)) ++k;
    // In an unfinished sequence k stops at line.size(), and the bound keeps the result from going
    // one past it.
    return std::min(k + 1, line.size());
  }
  if (kind == ']') {
    for (std::size_t k = i + 2; k < line.size(); ++k) {
      if (line[k] == '\a') return k + 1;
      if (line[k] == kEsc && k + 1 < line.size() && line[k + 1] == '\\') return k + 2;
    }
    return line.size();
  }
  return i + 2;
}

// The text of a row without its sequences, and where each of its bytes is in the row.
struct PlainText {
  std::string text;
  // Parallel to text: text[j] is the row's byte at[j]. For ESC [ 1 m a b, text is "ab" and at is
  // {4, 5}.
  std::vector<std::size_t> at;
};

PlainText plainOf(std::string_view line) {
  PlainText p;
  p.text.reserve(line.size());
  p.at.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == kEsc) {
      i = sequenceEnd(line, i);
      continue;
    }
    p.text.push_back(line[i]);
    p.at.push_back(i);
    ++i;
  }
  return p;
}

template <class T, class Text>
std::vector<std::int64_t> hitsOf(const std::vector<T>& items, std::string_view needle, Text&& holds) {
  std::vector<std::int64_t> out;
  // Needle::in finds an empty needle everywhere, so without this every item would be a hit.
  if (needle.empty()) return out;
  const Needle n(needle);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (holds(n, items[i])) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

}  // namespace

bool containsFolded(std::string_view text, std::string_view needle) { return Needle(needle).in(text); }

std::vector<std::int64_t> findInPosts(const std::vector<core::Post>& posts, std::string_view needle) {
  return hitsOf(posts, needle, [](const Needle& n, const core::Post& p) { return n.in(p.Content) || n.in(p.Author); });
}

std::vector<std::int64_t> findInMessages(const std::vector<core::Message>& messages, std::string_view needle) {
  return hitsOf(messages, needle,
                [](const Needle& n, const core::Message& m) { return n.in(m.Content) || n.in(m.From) || n.in(m.Quote); });
}

std::vector<std::int64_t> findInActivity(const std::vector<core::ActivityItem>& items, std::string_view needle) {
  return hitsOf(items, needle,
                [](const Needle& n, const core::ActivityItem& a) { return n.in(a.Title) || n.in(a.Text); });
}

std::vector<std::int64_t> findInLines(const std::vector<std::string>& lines, std::string_view needle) {
  return hitsOf(lines, needle, [](const Needle& n, const std::string& line) { return n.in(plainOf(line).text); });
}

FindStep firstHitFrom(const std::vector<std::int64_t>& hits, std::int64_t from) {
  const auto it = std::lower_bound(hits.begin(), hits.end(), from);
  if (it == hits.end()) return {0, true};
  return {static_cast<std::size_t>(it - hits.begin()), false};
}

FindStep stepHit(std::size_t count, std::size_t current, bool forward) {
  if (count == 0) return {};
  // With count 3, forward from 2 gives 0 and backward from 0 gives 2, both with wrapped set.
  if (forward) return current + 1 >= count ? FindStep{0, true} : FindStep{current + 1, false};
  return current == 0 || current > count ? FindStep{count - 1, true} : FindStep{current - 1, false};
}

std::string markMatches(std::string_view line, std::string_view needle, std::string_view on, std::string_view off) {
  if (needle.empty() || line.empty()) return std::string(line);
  const PlainText plain = plainOf(line);
  const Needle n(needle);
  // Where on and off go in the row: before a match's first byte, after its last one.
  std::vector<std::pair<std::size_t, bool>> marks;
  // The search resumes after the previous match, so matches never overlap ("aa" in "aaa" is marked
  // once) and marks comes out in ascending order, as the copying below needs.
  for (std::size_t at = findFolded(plain.text, n.text, n.fold, 0); at != std::string_view::npos;
       at = findFolded(plain.text, n.text, n.fold, at + n.text.size())) {
    marks.emplace_back(plain.at[at], true);
    // Taken from the match's last byte, not from the byte after it: a sequence that follows the
    // match stays outside the mark, and a match at the end of the text needs no entry past the end
    // of at.
    marks.emplace_back(plain.at[at + n.text.size() - 1] + 1, false);
  }
  if (marks.empty()) return std::string(line);
  std::string out;
  out.reserve(line.size() + marks.size() / 2 * (on.size() + off.size()));
  std::size_t done = 0;
  for (const auto& [at, start] : marks) {
    out.append(line.substr(done, at - done));
    out.append(start ? on : off);
    done = at;
  }
  out.append(line.substr(done));
  return out;
}

std::string findStatus(std::size_t hit, std::size_t count, std::optional<bool> wrappedForward) {
  std::string out;
  if (wrappedForward) out = *wrappedForward ? "已到末尾，从头继续 · " : "已到开头，从末尾继续 · ";
  out += "第 " + std::to_string(hit + 1) + "/" + std::to_string(count) + " 处 · n/N 上下一处 · Esc 结束";
  return out;
}

std::string findMissing(std::string_view needle) { return "未找到「" + std::string(needle) + "」"; }

}  // namespace quorvan::app
