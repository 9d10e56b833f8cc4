// The editor's preview: a small subset of Markdown drawn line by line (headings, bullets,
// quotes, fenced code, bold markers), of which the last lines are shown.
#include <algorithm>

#include "app/editor.h"
#include "core/utf8text.h"
#include "term/layout.h"

namespace quorvan::app {

namespace {

void eraseAll(std::string& s, std::string_view marker) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, marker.size(), marker) == 0) {
      i += marker.size();
    } else {
      s[out++] = s[i++];
    }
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

}  // namespace quorvan::app
