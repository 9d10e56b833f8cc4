// The editor's preview: a small subset of Markdown drawn line by line (headings, bullets,
// quotes, fenced code, bold markers), of which the last lines are shown.
#include <algorithm>

#include "app/editor.h"
#include "core/utf8text.h"
#include "term/layout.h"

namespace quorvan::app {

namespace {

void eraseAll(std::string& s, std::string_view marker) {
  std::size_t at = s.find(marker);
  if (at == std::string::npos) return;
  std::size_t out = at;
  for (std::size_t i = at; i < s.size();) {
    const std::size_t next = s.find(marker, i);
    if (next == i) {
      i += marker.size();
      continue;
    }
    const std::size_t stop = next == std::string::npos ? s.size() : next;
    s.replace(out, stop - i, s, i, stop - i);
    out += stop - i;
    i = stop;
  }
  s.resize(out);
}

bool isFence(std::string_view line) {
  const std::string_view t = trimSpace(line);
  return t.starts_with("```");
}

}  // namespace

std::string renderMarkdownLine(std::string_view line) {
  const std::string_view t = trimSpace(line);
  std::string out;
  if (t.starts_with("### ")) {
    out = "▸ " + std::string(t.substr(4));
  } else if (t.starts_with("## ")) {
    out = "◆ " + std::string(t.substr(3));
  } else if (t.starts_with("# ")) {
    out = "■ " + std::string(t.substr(2));
  } else if (t.starts_with("- ") || t.starts_with("* ")) {
    out = "• " + std::string(trimSpace(t.substr(2)));
  } else if (t.starts_with("> ")) {
    out = "│ " + std::string(t.substr(2));
  } else {
    out = std::string(line);
  }
  eraseAll(out, "**");
  eraseAll(out, "__");
  return out;
}

std::vector<std::string> markdownPreview(std::string_view text, int width, int n) {
  std::string plain;
  if (text.find('\r') != std::string_view::npos) {
    plain.assign(text);
    std::erase(plain, '\r');
    text = plain;
  }
  // The lines, and for each whether it is a fence or lies inside a code block. Only the last
  // lines are wanted, so they are rendered and wrapped from the end backwards: the cost of a
  // redraw does not grow with the wrapping of everything above what is shown.
  struct Line {
    std::string_view text;
    bool fence;
    bool code;
  };
  std::vector<Line> lines;
  bool inCode = false;
  for (std::size_t start = 0;;) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view l = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    const bool fence = isFence(l);
    lines.push_back({l, fence, inCode});
    if (fence) inCode = !inCode;
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  std::vector<std::string> out;  // the last lines, in reverse order
  const auto want = static_cast<std::size_t>(std::max(n, 0));
  for (auto it = lines.rbegin(); it != lines.rend() && out.size() < want; ++it) {
    if (it->fence) continue;
    const std::string rendered = it->code ? "│ " + std::string(it->text) : renderMarkdownLine(it->text);
    std::vector<std::string> wrapped = term::wrapCells(rendered, width);
    for (auto w = wrapped.rbegin(); w != wrapped.rend() && out.size() < want; ++w) out.push_back(std::move(*w));
  }
  std::reverse(out.begin(), out.end());
  out.resize(want);
  return out;
}

namespace {

// A fence line in the buffer: after leading white space, three backticks (a carriage return,
// which the preview removes before it looks, is skipped).
bool isFenceRunes(std::u32string_view line) {
  int ticks = 0;
  bool lead = true;
  for (char32_t c : line) {
    if (c == U'\r') continue;
    if (lead && isSpaceRune(c)) continue;
    lead = false;
    if (c != U'`') return false;
    if (++ticks == 3) return true;
  }
  return false;
}

}  // namespace

std::string previewTail(std::u32string_view buf, int n) {
  // Back from the end, line by line, to the n-th line that is not a fence: each of those gives
  // at least one line of the preview, so nothing before it can show.
  std::size_t tail = 0;
  for (std::size_t end = buf.size(), shown = 0;;) {
    const std::size_t lf = end == 0 ? std::u32string_view::npos : buf.rfind(U'\n', end - 1);
    tail = lf == std::u32string_view::npos ? 0 : lf + 1;
    if (!isFenceRunes(buf.substr(tail, end - tail))) ++shown;
    if (tail == 0 || shown >= static_cast<std::size_t>(std::max(n, 0))) break;
    end = tail - 1;
  }
  // Whether the lines before the tail leave a code block open: then the tail starts in one.
  bool inCode = false;
  if (tail > 0) {
    const std::u32string_view head = buf.substr(0, tail - 1);
    for (std::size_t from = 0;;) {
      const std::size_t lf = head.find(U'\n', from);
      if (isFenceRunes(head.substr(from, lf == std::u32string_view::npos ? std::u32string_view::npos : lf - from)))
        inCode = !inCode;
      if (lf == std::u32string_view::npos) break;
      from = lf + 1;
    }
  }
  std::string text = inCode ? "```\n" : "";
  text += toUTF8(buf.substr(tail));
  return text;
}

}  // namespace quorvan::app
