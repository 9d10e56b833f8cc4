#include "startup/launch.h"

#include <cstdlib>
#include <iostream>

#include "app/state.h"
#include "client/client.h"
#include "startup/config_file.h"
#include "startup/local_store.h"

namespace quorvan::startup {

Status Launch(client::Config& cfg, const std::string& configPath, bool demo, bool offline) {
  std::unique_ptr<client::Client> c;
  if (demo) {
    // The demo client never touches the network or the cookies, so it gets no callback and
    // nothing writes the file during a demo run.
    c = client::NewDemo(cfg);
  } else {
    c = client::New(cfg);
    c->SetCookieStore([&cfg, &configPath](const std::string& header) -> Status {
      cfg.Cookie = header;
      return SaveConfig(configPath, cfg);
    });
  }
  app::App a = app::New(*c);
  const app::PaletteChoice colours =
      app::choosePalette(cfg.LightBackground, std::getenv("NO_COLOR"), std::getenv("COLORFGBG"));
  a.palette = colours.palette;
  a.paletteFromTerminal = colours.fromTerminal;
  const char* browser = std::getenv("BROWSER");
  a.pictures.settings = {image::parseImagesSetting(cfg.Images).value_or(image::ImagesSetting::automatic),
                         static_cast<int>(cfg.ImageRows), app::environmentNow()};
  a.browser = app::BrowserSettings{browser ? std::optional<std::string>(browser) : std::nullopt, cfg.TerminalBrowsers};
  OpenedStore opened = openLocalStore(storeSettingsFor(cfg, configPath, demo));
  a.store = std::move(opened.store);
  a.local.notices = std::move(opened.notices);
  // The demo data needs no site, and a demo run has no store to read.
  a.local.offline = offline && !demo;
  a.prefetch.enabled = cfg.Prefetch;
  Status run = a.Run(Context::background());
  // Told on the normal screen, after the terminal is given back.
  for (const std::string& notice : a.local.exitNotices) std::cerr << "quorvan: " << notice << '\n';
  return run;
}

}  // namespace quorvan::startup
