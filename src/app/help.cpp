// The help view: every key of the key table that has a row there, by the part of the program it
// works in.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/concat.h"
#include "app/key_table.h"
#include "app/state.h"
#include "term/layout.h"
#include "term/style.h"

namespace quorvan::app {

namespace {

// Cells of the key column, the space after the keys included: the texts line up after it.
constexpr int kKeyColumn = 19;

// The mouse, after the keys: what a click and the wheel do, and how the terminal's own
// selection stays at hand (terminals keep it for Shift while the program takes mouse reports).
constexpr std::pair<std::string_view, std::string_view> kMouseRows[] = {
    {"单击", "选择条目；单击已选条目打开；单击楼层标题选择该楼层；在选择器中选取"},
    {"滚轮", "向上 / 向下滚动内容"},
    {"Shift+拖动", "终端自身的文本选择与复制（按住 Shift）"},
};

std::string helpRow(std::string_view label, std::string_view text) {
  const int pad = std::max(kKeyColumn - term::cellWidth(label), 1);
  return "    " + std::string(label) + term::spaces(pad) + std::string(text);
}

}  // namespace

std::vector<std::string> App::helpLines() const {
  std::vector<std::string> lines;
  lines.reserve(52);
  // The header names the page: the rows begin with the first section.
  for (const HelpSection section : kHelpSections) {
    lines.push_back(concat({term::kBold, "  ", helpSectionTitle(section), term::kReset}));
    for (const KeyEntry& e : keyTable()) {
      if (e.section != section || e.label.empty()) continue;
      lines.push_back(helpRow(e.label, e.text));
    }
    lines.emplace_back();
  }
  lines.push_back(concat({term::kBold, "  鼠标", term::kReset}));
  for (const auto& [label, text] : kMouseRows) lines.push_back(helpRow(label, text));
  lines.emplace_back();
  return lines;
}

}  // namespace quorvan::app
