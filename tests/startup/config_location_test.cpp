/*
 * Checks how the place of the config file is found. probeConfigPlaces collects the facts from the
 * environment and the running program in a ConfigPlaces, and chooseConfigPath turns such a set of
 * facts into one path, which lets the table try many situations with made-up directories.
 * ConfigPathForExecutable and configDirectory are checked on path text alone.
 */
#include "startup/config_location.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "startup/files.h"

namespace quorvan::startup {
namespace {

using enum BesideExecutable;

TEST(ConfigLocation, ChoiceTable) {
  struct Case {
    const char* what;
    ConfigPlaces places;
    std::string want;
  };
  const std::string bin = "/opt/q/bin";
  const Case cases[] = {
      {"a file of an earlier run is used, writable or not",
       {bin, usable, "/x/cfg", "/home/u"}, "/opt/q/bin/config.json"},
      {"a portable copy's file", {bin, usable, "", "/home/u"}, "/opt/q/bin/config.json"},
      {"no file, writable directory (~/.local/bin, or /usr/bin as root): XDG_CONFIG_HOME",
       {bin, absent, "/x/cfg", "/home/u"}, "/x/cfg/quorvan/config.json"},
      {"no file, writable directory, XDG_CONFIG_HOME unset", {bin, absent, "", "/root"},
       "/root/.config/quorvan/config.json"},
      {"XDG_CONFIG_HOME with a trailing slash", {bin, absent, "/x/cfg/", "/home/u"}, "/x/cfg/quorvan/config.json"},
      {"XDG_CONFIG_HOME unset", {bin, absent, "", "/home/u"}, "/home/u/.config/quorvan/config.json"},
      {"XDG_CONFIG_HOME relative is ignored", {bin, absent, "rel/cfg", "/home/u"},
       "/home/u/.config/quorvan/config.json"},
      {"another user's file is left alone",
       {bin, foreign, "", "/home/u"}, "/home/u/.config/quorvan/config.json"},
      {"another user's file, XDG_CONFIG_HOME set", {bin, foreign, "/x/cfg", "/home/u"},
       "/x/cfg/quorvan/config.json"},
      {"no home and no XDG_CONFIG_HOME: beside the executable, where creating it fails",
       {bin, absent, "", ""}, "/opt/q/bin/config.json"},
      {"a relative home counts as none", {bin, absent, "", "home/u"}, "/opt/q/bin/config.json"},
      {"the executable unknown", {"", absent, "", "/home/u"}, "/home/u/.config/quorvan/config.json"},
      {"the executable unknown, nothing else either", {"", absent, "", ""}, "config.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseConfigPath(c.places), c.want) << c.what;
}

// The result is also tidied as text: /a/./b/../c/run gives /a/c/config.json. A path of nothing but
// spaces, the wide and no-break ones included, counts as no path.
TEST(ConfigLocation, ForExecutable) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/tool/bin/run", "/opt/tool/bin/config.json"},
      {"   ", "config.json"},
      {"\u3000\u00a0 ", "config.json"},
      {"", "config.json"},
      {"run", "config.json"},
      {"./bin//run", "bin/config.json"},
      {"/run", "/config.json"},
      {"/a/./b/../c/run", "/a/c/config.json"},
  };
  for (const auto& [exe, want] : cases) EXPECT_EQ(ConfigPathForExecutable(exe), want) << exe;
}

// Sets or clears environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Only the first call for a name records the old value. The test below sets HOME twice, and
  // saving again would later restore "/some/home" instead of the real one. A null value clears the
  // variable.
  void set(const char* name, const char* value) {
    if (!saved.contains(name)) {
      const char* old = std::getenv(name);
      // Copied into a string because setenv may invalidate the pointer from getenv. nullopt means
      // that the variable was not set, which differs from set but empty.
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  // Runs even when a failed ASSERT leaves the test early, so later tests in the process get the
  // old environment.
  ~EnvGuard() {
    for (const auto& [name, value] : saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved;
};

// The probe hands on a relative XDG_CONFIG_HOME unchanged; ignoring it is the job of
// chooseConfigPath. HOME is different: the probe itself turns down a relative one.
TEST(ConfigLocation, ProbeReadsTheEnvironmentAndTheExecutable) {
  EnvGuard env;
  env.set("XDG_CONFIG_HOME", "relative/stays/as/set");
  env.set("HOME", "/some/home");
  ConfigPlaces p = probeConfigPlaces();
  EXPECT_EQ(p.xdgConfigHome, "relative/stays/as/set");
  EXPECT_EQ(p.home, "/some/home");
  // The tests run from the build directory, beside the program they built there.
  EXPECT_EQ(p.executableDir, dirName(QUORVAN_BINARY));
  // Holds only while no config.json lies in the build directory.
  EXPECT_EQ(p.beside, absent);

  // A home that is not an absolute path comes from the password database instead.
  env.set("HOME", "not/absolute");
  p = probeConfigPlaces();
  // The password database may give no home either, so an empty string is accepted too.
  EXPECT_TRUE(p.home.empty() || p.home.starts_with('/')) << p.home;
  EXPECT_NE(p.home, "not/absolute");
}

// A bare file name gives "." and not an empty string, since a name joined to an empty directory
// with a slash would point to the root.
TEST(ConfigLocation, DirectoryOfTheFileHoldsTheUsersOtherFiles) {
  EXPECT_EQ(configDirectory("/home/u/.config/quorvan/config.json"), "/home/u/.config/quorvan");
  EXPECT_EQ(configDirectory("config.json"), ".");
}

}  // namespace
}  // namespace quorvan::startup
