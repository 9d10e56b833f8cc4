// The help view: every key of the key table that has a row there, by the part of the program it
// works in.
#include <algorithm>
#include <string>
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

}  // namespace

std::vector<std::string> App::helpLines() const {
  std::vector<std::string> lines;
  lines.reserve(45);
  // The header names the page: the rows begin with the first section.
  for (const HelpSection section : kHelpSections) {
    lines.push_back(concat({term::kBold, "  ", helpSectionTitle(section), term::kReset}));
    for (const KeyEntry& e : keyTable()) {
      if (e.section != section || e.label.empty()) continue;
      const int pad = std::max(kKeyColumn - term::cellWidth(e.label), 1);
      lines.push_back("    " + std::string(e.label) + term::spaces(pad) + std::string(e.text));
    }
    lines.emplace_back();
  }
  return lines;
}

}  // namespace quorvan::app
