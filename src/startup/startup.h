#pragma once
// The start-up of the program before the front end runs: the command-line options and the
// configuration record they select and override.
#include <string>

#include "client/config.h"
#include "core/error.h"
#include "startup/cmdline.h"

namespace quorvan::startup {

struct Options {
  std::string config;  // configuration file path
  std::string cookie;  // replaces the configured cookie and is saved when not empty
  bool demo = false;   // built-in sample data, no network
  bool api = false;    // JSON:API for this run
  bool offline = false;  // read lists and topics from the local store only
};

// The options "config", "cookie", "demo", "api", "offline" and "version" with their help texts; program
// names the usage text, defaultConfigPath is the default of "config". "version" is answered
// before start-up (runProgram), so Options does not carry it.
FlagSet declareOptions(std::string program, std::string defaultConfigPath);
Options optionsFrom(const FlagSet& set);

// Loads the configuration, creates the file on the first run, saves a cookie given on the
// command line and switches API mode on for this run. The record is the one the run uses.
Result<client::Config> prepareConfig(const Options& opts);

// The line a failure ends the program with: "quorvan: " and the trimmed message.
std::string fatalLine(const Error& e);

}  // namespace quorvan::startup
