#pragma once
// A front end on a real client of the loopback fake site, drawing into a fake terminal: for
// tests of loaders, navigation and prompts against the site. The configured cookie carries a
// user id and a CSRF token, so pages that need a login are asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/fake_terminal.h"
#include "app/state.h"
#include "client/client.h"
#include "support/fake_site.h"

namespace quorvan::testing {

class SiteAppTest : public ::testing::Test {
 protected:
  FakeSite site;
  std::unique_ptr<client::Client> c = [this] {
    client::Config cfg = client::DefaultConfig();
    cfg.BaseURL = site.url();
    cfg.Cookie = "bbs_auth=1374.sig; bbs_csrf=tok";
    cfg.TimeoutSec = 5;
    return client::New(cfg);
  }();
  FakeTerminal fake;
  app::App a = testApp(*c, fake);
  Context ctx = Context::background();

  // What the fake terminal gives the next reads, in order.
  void input(std::vector<FakeInput> in) { fake.bursts.assign(in.begin(), in.end()); }
};

}  // namespace quorvan::testing
