// The key table: one binding per key and place, and the README's key tables in step with it.
#include "app/key_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quorvan::app {
namespace {

using term::Key;

// Checks the key table against itself and against the README. The first tests look for double
// bindings and half-filled help rows. The others parse the README's key tables into ReadmeRow
// records, through readmeKeyTables, keysIn and placesIn, and compare in both directions: a key the
// README names must have an action, and a bound key must be named there. The where fields are bit
// sets, so the tests try the places of this list one by one; a place not listed here is not
// checked.
const KeyPlaces kPlaces[] = {kInTopics, kInTopic, kInMessages, kInActivity, kInHelp, kInEditor, kInPicker, kInFind};

// A readable name for failure messages. Control codes are shown by their letter: 3 + '@' is 'C',
// so Ctrl+C, and Enter (13) appears as Ctrl+M.
std::string nameOf(const KeyChord& k) {
  if (k.key != Key::byte) return "key " + std::to_string(static_cast<int>(k.key));
  if (k.ch < 32) return "Ctrl+" + std::string(1, static_cast<char>(k.ch + '@'));
  return std::string(1, static_cast<char>(k.ch));
}

TEST(KeyTable, NoKeyIsBoundTwiceInOnePlace) {
  for (KeyPlaces place : kPlaces) {
    // A new set for each place: the same key may do different things in two places, but not in
    // one.
    std::set<std::pair<int, char32_t>> seen;
    for (const KeyEntry& e : keyTable()) {
      if ((e.where & place) == 0) continue;
      for (const KeyChord& k : e.keys) {
        EXPECT_TRUE(seen.insert({static_cast<int>(k.key), k.ch}).second) << nameOf(k) << " in place " << place;
      }
    }
  }
}

TEST(KeyTable, EveryHelpRowHasItsSectionAndEveryPlaceAKey) {
  for (const KeyEntry& e : keyTable()) {
    EXPECT_FALSE(e.keys.empty());
    EXPECT_NE(e.where, 0u);
    // Label, section and text go together: an entry has all three and appears in the help, or has
    // none and is only a binding.
    EXPECT_EQ(e.label.empty(), e.section == HelpSection::none) << e.text;
    EXPECT_EQ(e.label.empty(), e.text.empty()) << e.label;
  }
}

// ---- the README ----

struct ReadmeRow {
  std::vector<KeyChord> keys;
  // Several bits may be set; rows of the editor's table get kInEditor, as that table has no column
  // for the place.
  KeyPlaces where = 0;
  // Used only to tell the row in a failure message.
  std::string text;
};

// The keys named in a cell: `x` for a character or an arrow, `a`-`b` for a run of them, and
// the names Enter, Esc, PgUp, PgDn, Home, End, Backspace, Delete, Ctrl+X.
std::vector<KeyChord> keysIn(std::string cell) {
  // Backspace stands for both bytes a terminal may send, so both must work wherever the README
  // names it. The arrows have to be listed here because they take several bytes in UTF-8 and would
  // fail the one-byte test below.
  static const std::map<std::string, std::vector<KeyChord>> named = {
      {"Enter", {{Key::byte, 13}}},      {"Esc", {{Key::escape, 0}}},    {"PgUp", {{Key::pageUp, 0}}},
      {"PgDn", {{Key::pageDown, 0}}},    {"Home", {{Key::home, 0}}},     {"End", {{Key::end, 0}}},
      {"Delete", {{Key::del, 0}}},       {"Backspace", {{Key::byte, 127}, {Key::byte, 8}}},
      {"↑", {{Key::up, 0}}},             {"↓", {{Key::down, 0}}},        {"←", {{Key::left, 0}}},
      {"→", {{Key::right, 0}}},          {"slash", {{Key::byte, '/'}}},
  };
  // The slash key itself, before the slashes between keys become spaces.
  for (std::size_t at; (at = cell.find("`/`")) != std::string::npos;) cell.replace(at, 3, "`slash`");
  // With the separators blank, the stream splits the cell into one word per key or run.
  for (char& c : cell) {
    if (c == ',' || c == '/') c = ' ';
  }
  std::vector<KeyChord> keys;
  std::istringstream words(cell);
  for (std::string w; words >> w;) {
    // Seven bytes with the ends of the run at 1 and 5: `1`-`4` gives 1, 2, 3 and 4. A blank around
    // the hyphen would break the word apart.
    if (w.size() == 7 && w[0] == '`' && w[2] == '`' && w[3] == '-' && w[4] == '`') {  // `1`-`4`
      for (char c = w[1]; c <= w[5]; ++c) keys.push_back({Key::byte, static_cast<char32_t>(c)});
      continue;
    }
    if (w.size() >= 3 && w.front() == '`' && w.back() == '`') w = w.substr(1, w.size() - 2);
    if (auto it = named.find(w); it != named.end()) {
      keys.insert(keys.end(), it->second.begin(), it->second.end());
    } else if (w.starts_with("Ctrl+") && w.size() == 6) {
      // 'P' - '@' is 16, the byte Ctrl+P sends. The README must use the capital: a small 'p' would
      // come out as 48, the digit 0.
      keys.push_back({Key::byte, static_cast<char32_t>(w[5] - '@')});
    } else if (w.size() == 1) {
      keys.push_back({Key::byte, static_cast<char32_t>(w[0])});
    } else {
      ADD_FAILURE() << "no key: " << w;
    }
  }
  return keys;
}

// Joins the bits of the comma-separated names: "lists, topic" gives kInLists | kInTopic. An
// unknown name fails the test but is skipped, so the rest of the cell still counts.
KeyPlaces placesIn(const std::string& cell) {
  static const std::map<std::string, KeyPlaces> named = {
      {"everywhere", kInViews}, {"lists", kInLists},          {"topic list", kInTopics},
      {"topic", kInTopic},      {"messages", kInMessages},    {"activity", kInActivity},
      {"help", kInHelp},        {"during a find", kInFind},
  };
  KeyPlaces where = 0;
  std::istringstream parts(cell);
  for (std::string p; std::getline(parts, p, ',');) {
    while (p.starts_with(' ')) p.erase(0, 1);
    const auto it = named.find(p);
    if (it == named.end()) {
      ADD_FAILURE() << "no place: " << p;
      continue;
    }
    where |= it->second;
  }
  return where;
}

// The two tables of the README's section "Keys": the views' (key, where, action) and the
// editor's (key, action).
std::pair<std::vector<ReadmeRow>, std::vector<ReadmeRow>> readmeKeyTables() {
  std::ifstream in(std::string(QUORVAN_FIXTURES) + "/../../README.md");
  EXPECT_TRUE(in) << "README.md";
  std::vector<ReadmeRow> tables[2];
  bool inSection = false;
  // Starts at -1 because each header row moves it on by one; the first table is then 0.
  int table = -1;
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    // Another "## " heading ends the section, while a "### " one does not, its third character
    // being no blank.
    if (line.starts_with("## ")) inSection = line == "## Keys";
    if (!inSection) continue;
    // A line without a bar ends the table, so the next line with one is taken as a new header row.
    if (!line.starts_with("|")) {
      inTable = false;
      continue;
    }
    if (!inTable) {  // the header row
      inTable = true;
      ++table;
      continue;
    }
    // Skips the rule under the header, and any table after the second, for which tables has no
    // slot.
    if (line.starts_with("|---") || table > 1) continue;
    std::vector<std::string> cells;
    // Without the leading bar the first cell is the key. getline yields no empty cell after the
    // closing bar, so cells.back() is the action.
    std::istringstream parts(line.substr(1));
    for (std::string c; std::getline(parts, c, '|');) {
      while (c.starts_with(' ')) c.erase(0, 1);
      while (c.ends_with(' ')) c.pop_back();
      cells.push_back(c);
    }
    ReadmeRow row;
    row.keys = keysIn(cells.at(0));
    row.where = table == 0 ? placesIn(cells.at(1)) : kInEditor;
    row.text = cells.back();
    tables[table].push_back(std::move(row));
  }
  // Without these checks a renamed heading would leave both tables empty, and the comparison of
  // README keys would pass with nothing compared.
  EXPECT_FALSE(tables[0].empty());
  EXPECT_FALSE(tables[1].empty());
  return {tables[0], tables[1]};
}

// Looks the key up through keyAction, as an input event, rather than by searching the table.
std::optional<KeyAction> actionOf(const KeyChord& k, KeyPlaces place) {
  term::InputEvent e;
  e.key = k.key;
  e.ch = k.ch;
  return keyAction(place, e);
}

TEST(KeyTable, TheReadmeNamesOnlyKeysThatWorkWhereItSays) {
  const auto [views, editor] = readmeKeyTables();
  for (const auto* rows : {&views, &editor}) {
    for (const ReadmeRow& row : *rows) {
      for (const KeyChord& k : row.keys) {
        for (KeyPlaces place : kPlaces) {
          if (row.where & place) {
            // This proves that the key does something there, not that it does what the row's text
            // says.
            EXPECT_TRUE(actionOf(k, place)) << nameOf(k) << " (" << row.text << ") in " << place;
          }
        }
      }
    }
  }
}

TEST(KeyTable, TheReadmeNamesEveryKey) {
  const auto [views, editor] = readmeKeyTables();
  const std::pair<const std::vector<ReadmeRow>*, KeyPlaces> tables[] = {{&views, kInViews}, {&editor, kInEditor}};
  for (auto [rows, places] : tables) {
    // One set per table, so an editor key named only among the views' keys still counts as
    // missing.
    std::set<std::pair<int, char32_t>> named;
    for (const ReadmeRow& row : *rows) {
      for (const KeyChord& k : row.keys) named.insert({static_cast<int>(k.key), k.ch});
    }
    for (const KeyEntry& e : keyTable()) {
      if ((e.where & places) == 0) continue;
      for (const KeyChord& k : e.keys) {
        if (named.contains({static_cast<int>(k.key), k.ch})) continue;
        // A capital letter that does what its small letter does wherever it works.
        bool alias = k.key == Key::byte && k.ch >= 'A' && k.ch <= 'Z';
        // One place where the small letter acts differently is enough to end the alias. 'N' - 'A'
        // + 'a' is 'n', but during a find N steps back and n steps on, so N needs a mention of its
        // own.
        for (KeyPlaces place : kPlaces) {
          if (alias && (e.where & place)) alias = actionOf({Key::byte, k.ch - 'A' + 'a'}, place) == e.action;
        }
        EXPECT_TRUE(alias) << nameOf(k) << " is missing from the README's key tables";
      }
    }
  }
}

}  // namespace
}  // namespace quorvan::app
