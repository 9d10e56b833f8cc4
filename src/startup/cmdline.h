#pragma once
// A command-line option parser with the conventions of Go's flag package: one or two dashes,
// "-name=value" or "-name value" for text options, "-name" or "-name=bool" for switches (a
// switch never takes the next argument), "--" ends the options, and parsing stops at the
// first argument that is not an option. -h, -help and --help ask for the usage text.
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::startup {

struct Flag {
  std::string name;
  bool isSwitch = false;
  std::string defValue;  // the default, as the usage text shows it ("false" for a switch)
  std::string usage;     // help text
  std::string value;     // current value; a switch holds "true" or "false"
};

struct FlagSet {
  std::string program;      // named in the usage text's first line
  std::vector<Flag> flags;  // in declaration order
};

void addTextFlag(FlagSet& set, std::string name, std::string defValue, std::string usage);
void addSwitchFlag(FlagSet& set, std::string name, std::string usage);

enum class ParseOutcome { ok, help, bad };

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::ok;
  std::string error;               // for bad: the one-line reason
  std::vector<std::string> rest;   // the arguments after the options
};

// Parses args (without the program name) into the set's values.
ParseResult parseFlags(FlagSet& set, const std::vector<std::string>& args);

// "Usage of <program>:" and every option sorted by name, each with its help text and, where
// the default is not the zero value, "(default …)".
std::string flagUsage(const FlagSet& set);

// The value of the named option; empty (or false) for an unknown name.
std::string flagText(const FlagSet& set, std::string_view name);
bool flagOn(const FlagSet& set, std::string_view name);

// Go's %q form of a text: double quotes, backslash escapes for quotes, backslashes and
// characters that do not print.
std::string quoteText(std::string_view s);

}  // namespace quorvan::startup
