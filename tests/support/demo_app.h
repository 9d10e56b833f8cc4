#pragma once
// A front end on the demo client, drawing into a fake terminal: for tests of keys, prompts,
// pickers, the editor and the run loop that need no site.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/fake_terminal.h"
#include "app/state.h"
#include "client/client.h"

namespace quorvan::testing {

class DemoAppTest : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> demo = client::NewDemo(client::DefaultConfig());
  FakeTerminal fake;
  app::App a = testApp(*demo, fake);
  Context ctx = Context::background();

  // Opens the demo data's first topic at the floor (0: its first) and draws it.
  void openDemoTopic(std::int64_t floor = 0) {
    a.openTopicID(ctx, "101", floor);
    a.render();
  }
};

}  // namespace quorvan::testing
