// The manual page's source against the program: every option and every key of the
// configuration file has its entry there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "client/config.h"
#include "startup/config_file.h"
#include "startup/startup.h"
#include "support/files.h"

namespace quorvan::startup {
namespace {

std::string manualPage() { return quorvan::testing::readFile(QUORVAN_MANUAL_SOURCE); }

// Every option the program declares is in the manual page.
TEST(ManualPage, ListsEveryOption) {
  const std::string page = manualPage();
  ASSERT_FALSE(page.empty()) << QUORVAN_MANUAL_SOURCE;
  for (const Flag& f : declareOptions("quorvan", "config.json").flags) {
    const bool entry = page.find(".TP\n.B \\-" + f.name + "\n") != std::string::npos ||
                       page.find(".TP\n.BI \\-" + f.name + " \"") != std::string::npos;
    EXPECT_TRUE(entry) << "-" << f.name;
  }
}

// The keys of a configuration file as the program writes it, members of an object as
// "object.member".
void collectKeys(const nlohmann::json& object, const std::string& prefix, std::vector<std::string>& keys) {
  for (const auto& [key, value] : object.items()) {
    if (value.is_object()) {
      collectKeys(value, prefix + key + ".", keys);
    } else {
      keys.push_back(prefix + key);
    }
  }
}

// Every key of the configuration file, as the first run writes it, has an entry of its own in
// the manual page: a tagged paragraph whose tag is the key in bold.
TEST(ManualPage, ListsEveryConfigurationKey) {
  const std::string page = manualPage();
  ASSERT_FALSE(page.empty()) << QUORVAN_MANUAL_SOURCE;
  std::vector<std::string> keys;
  collectKeys(nlohmann::json::parse(encodeConfig(client::DefaultConfig())), "", keys);
  ASSERT_GT(keys.size(), 10u);
  for (const std::string& key : keys) {
    EXPECT_NE(page.find(".TP\n.B " + key + "\n"), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace quorvan::startup
