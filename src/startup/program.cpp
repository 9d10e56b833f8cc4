// The whole program behind main: options, configuration, launch, exit status.
#include "startup/program.h"

#include <malloc.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/first_run.h"
#include "startup/config_location.h"
#include "startup/launch.h"
#include "startup/startup.h"
#include "startup/version.h"

namespace quorvan::startup {

namespace {

int fatal(const Error& e) {
  std::cerr << fatalLine(e);
  return 1;
}

}  // namespace

int runProgram(int argc, char** argv) {
  // Memory freed by one page (the parser's arena, a large answer) serves the allocations that
  // follow: large blocks come from the heap instead of mappings of their own, and the heap is
  // not given back after each. A page touched for the first time costs a fault.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  FlagSet flags = declareOptions(argc > 0 ? argv[0] : "quorvan", DefaultConfigPath());
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const ParseResult parsed = parseFlags(flags, args);
  // Asked for, the usage is the answer (`quorvan -h | less`); after a mistake it explains it.
  if (parsed.outcome == ParseOutcome::help) {
    std::cout << flagUsage(flags);
    return 0;
  }
  if (parsed.outcome == ParseOutcome::bad) {
    std::cerr << parsed.error << '\n' << flagUsage(flags);
    return 2;
  }
  if (flagOn(flags, "version")) {
    std::cout << versionLine() << '\n';
    return 0;
  }
  const Options opts = optionsFrom(flags);

  // A first run in a terminal asks for the site and the cookie instead of needing -cookie.
  const FirstRunAsk ask = [](const std::string& defaultURL) -> Result<std::optional<FirstRunAnswers>> {
    auto got = app::askSiteSetupOnTerminal(defaultURL);
    if (!got) return std::unexpected(got.error());
    if (!*got) return std::optional<FirstRunAnswers>();
    return std::optional<FirstRunAnswers>(FirstRunAnswers{(*got)->baseURL, (*got)->cookie});
  };
  auto cfg = prepareConfig(opts, ask);
  if (!cfg) return fatal(cfg.error());
  // The launch's cookie callback writes this record, so it lives here for the whole run.
  if (auto run = Launch(*cfg, opts.config, opts.demo, opts.offline); !run) return fatal(run.error());
  return 0;
}

}  // namespace quorvan::startup
