/*
 * Parses command-line options into a caller-owned FlagSet and renders its usage text. Options must
 * be added before parseFlags runs, since an undeclared name other than help or h is an error
 * there. parseFlags writes each value into the matching Flag as text, and flagText and flagOn read
 * it back from the same set; before parsing they see the defaults. quoteText serves both the error
 * messages and the defaults shown by flagUsage.
 */
#include "startup/cmdline.h"

#include "core/utf8text.h"

#include <algorithm>
#include <optional>

namespace quorvan::startup {

namespace {

// The pointer leads into the vector, so adding a flag may invalidate it. With duplicate names the
// first one wins.
Flag* findFlag(FlagSet& set, std::string_view name) {
  for (auto& f : set.flags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const Flag* findFlag(const FlagSet& set, std::string_view name) {
  for (const auto& f : set.flags) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// The spellings of a boolean that Go's strconv.ParseBool accepts.
std::optional<bool> parseBool(std::string_view s) {
  static constexpr std::string_view yes[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view no[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(yes), std::end(yes), s) != std::end(yes)) return true;
  if (std::find(std::begin(no), std::end(no), s) != std::end(no)) return false;
  return std::nullopt;
}

ParseResult bad(std::string message) { return ParseResult{ParseOutcome::bad, std::move(message), {}}; }

// Writes the lowest digits, highest first, padded with zeros: 0xAD in four digits gives "00ad".
void appendHex(std::string& out, unsigned long v, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  for (int i = digits - 1; i >= 0; --i) out += hex[(v >> (4 * i)) & 0xF];
}

// Characters outside ASCII that do not print: C1 controls, the soft hyphen, the line and
// paragraph separators, the byte-order mark and the unassigned ends of each plane.
bool unprintable(char32_t r) {
  return (r >= 0x80 && r <= 0x9F) || r == 0xAD || r == 0x2028 || r == 0x2029 || r == 0xFEFF ||
         (r & 0xFFFE) == 0xFFFE;
}

}  // namespace

void addTextFlag(FlagSet& set, std::string name, std::string defValue, std::string usage) {
  // Copied before defValue is moved from in the next statement.
  std::string value = defValue;
  set.flags.push_back(Flag{std::move(name), false, std::move(defValue), std::move(usage), std::move(value)});
}

void addSwitchFlag(FlagSet& set, std::string name, std::string usage) {
  set.flags.push_back(Flag{std::move(name), true, "false", std::move(usage), "false"});
}

// Values are written as the loop goes, so options before a failing one, or before a help request,
// keep what they were given.
ParseResult parseFlags(FlagSet& set, const std::vector<std::string>& args) {
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i];
    // A lone "-" is an ordinary argument, and so is an empty one; either stops the parsing and
    // lands in rest.
    if (s.size() < 2 || s[0] != '-') break;
    std::size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      if (s.size() == 2) {  // "--" ends the options
        ++i;
        break;
      }
    }
    std::string name = s.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return bad("bad flag syntax: " + s);
    ++i;

    bool hasValue = false;
    std::string value;
    // Splits at the first "=" only: "-a=b=c" sets a to "b=c". "-a=" still counts as having a
    // value, which empties a text option but fails for a switch.
    if (const std::size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }

    Flag* f = findFlag(set, name);
    // Help is considered only after the lookup fails, so a set that declares its own "h" or "help"
    // gets that option instead.
    if (f == nullptr) {
      if (name == "help" || name == "h") return ParseResult{ParseOutcome::help, "", {}};
      return bad("flag provided but not defined: -" + name);
    }
    if (f->isSwitch) {
      if (!hasValue) {
        f->value = "true";
        continue;
      }
      const auto b = parseBool(value);
      if (!b) return bad("invalid boolean value " + quoteText(value) + " for -" + name + ": parse error");
      f->value = *b ? "true" : "false";
      continue;
    }
    if (!hasValue && i < args.size()) {
      // Taken whatever it looks like, even with a leading dash: for a text option a, "-a -b" sets
      // it to "-b".
      value = args[i++];
      hasValue = true;
    }
    if (!hasValue) return bad("flag needs an argument: -" + name);
    f->value = value;
  }
  return ParseResult{ParseOutcome::ok, "", std::vector<std::string>(args.begin() + static_cast<long>(i), args.end())};
}

std::string flagUsage(const FlagSet& set) {
  std::vector<const Flag*> sorted;
  // Sorting pointers leaves the set itself in declaration order.
  for (const auto& f : set.flags) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(), [](const Flag* a, const Flag* b) { return a->name < b->name; });

  std::string out = "Usage of " + set.program + ":\n";
  for (const Flag* f : sorted) {
    std::string line = "  -" + f->name;
    if (!f->isSwitch) line += " string";
    // A one-letter switch shares the line with its help text.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    for (char c : f->usage) {
      if (c == '\n') {
        line += "\n    \t";
      } else {
        line += c;
      }
    }
    if (f->isSwitch ? f->defValue != "false" : !f->defValue.empty()) {
      line += " (default " + (f->isSwitch ? f->defValue : quoteText(f->defValue)) + ")";
    }
    out += line + "\n";
  }
  return out;
}

std::string flagText(const FlagSet& set, std::string_view name) {
  const Flag* f = findFlag(set, name);
  return f ? f->value : "";
}

// A text option whose value happens to be "true" still reads as off.
bool flagOn(const FlagSet& set, std::string_view name) {
  const Flag* f = findFlag(set, name);
  return f && f->isSwitch && f->value == "true";
}

std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto [r, n] = core::decodeRune(s, i);
    // The length tells a bad byte from a real U+FFFD, which takes three bytes and is copied as it
    // is.
    if (r == 0xFFFD && n == 1) {  // a byte that is not UTF-8
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    switch (r) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (r < 0x20 || r == 0x7F) {
          out += "\\x";
          appendHex(out, r, 2);
        } else if (r >= 0x80 && unprintable(r)) {
          out += r < 0x10000 ? "\\u" : "\\U";
          appendHex(out, r, r < 0x10000 ? 4 : 8);
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  return out + "\"";
}

}  // namespace quorvan::startup
