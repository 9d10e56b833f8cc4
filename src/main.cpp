// quorvan: a full-screen terminal client for one forum site.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/launch.h"
#include "client/config.h"
#include "client/startup.h"

namespace {

int fatal(const quorvan::Error& e) {
  std::cerr << quorvan::client::fatalLine(e);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  namespace client = quorvan::client;
  client::FlagSet flags = client::declareOptions(argc > 0 ? argv[0] : "quorvan", client::DefaultConfigPath());
  const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  const client::ParseResult parsed = client::parseFlags(flags, args);
  if (parsed.outcome == client::ParseOutcome::help) {
    std::cerr << client::flagUsage(flags);
    return 0;
  }
  if (parsed.outcome == client::ParseOutcome::bad) {
    std::cerr << parsed.error << '\n' << client::flagUsage(flags);
    return 2;
  }
  const client::Options opts = client::optionsFrom(flags);

  auto cfg = client::prepareConfig(opts);
  if (!cfg) return fatal(cfg.error());
  // The launch's cookie callback writes this record, so it lives here for the whole run.
  if (auto run = quorvan::app::Launch(*cfg, opts.config, opts.demo); !run) return fatal(run.error());
  return 0;
}
