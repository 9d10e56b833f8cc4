#pragma once
// The start-up of the program before the front end runs: the command-line options and the
// configuration record they select and override.
#include <functional>
#include <optional>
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

// The first run's questions (app/first_run.h): the site's address and cookie, given the
// default address; nullopt when nothing was asked (no terminal).
struct FirstRunAnswers {
  std::string baseURL;
  std::string cookie;
};
using FirstRunAsk = std::function<Result<std::optional<FirstRunAnswers>>(const std::string& defaultURL)>;

// Whether a run asks the first run's questions: no configuration file yet, no cookie on the
// command line or in QUORVAN_COOKIE (its value: null when unset), not a demo.
bool asksFirstRun(const Options& opts, bool fileMissing, const char* cookieVariable);

// Loads the configuration, creates the file on the first run (with the answers of ask, when
// asksFirstRun and ask is set), saves a cookie given on the command line and switches API mode
// on for this run. The record is the one the run uses. A setup given up is an error, and no
// file is made.
Result<client::Config> prepareConfig(const Options& opts, const FirstRunAsk& ask = {});

// The line a failure ends the program with: "quorvan: " and the trimmed message.
std::string fatalLine(const Error& e);

}  // namespace quorvan::startup
