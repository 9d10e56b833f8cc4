#include "app/launch.h"

#include "app/state.h"
#include "client/client.h"

namespace quorvan::app {

Status Launch(client::Config& cfg, const std::string& configPath, bool demo) {
  std::unique_ptr<client::Client> c;
  if (demo) {
    // The demo client never touches the network or the cookies, so it gets no callback and
    // nothing writes the file during a demo run.
    c = client::NewDemo(cfg);
  } else {
    c = client::New(cfg);
    c->SetCookieStore([&cfg, &configPath](const std::string& header) -> Status {
      cfg.Cookie = header;
      return client::SaveConfig(configPath, cfg);
    });
  }
  App a = New(*c);
  return a.Run(client::Context::background());
}

}  // namespace quorvan::app
