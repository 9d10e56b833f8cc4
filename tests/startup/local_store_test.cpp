// The local store of a run: where it lives, how the configuration sets it, and what opening it
// tells the user.
#include "startup/local_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>

#include "support/temp_dir.h"

namespace quorvan::startup {
namespace {

using quorvan::testing::TempDir;

TEST(LocalStore, SettingsFollowTheConfiguration) {
  struct Case {
    const char* name;
    bool store;
    std::int64_t limitMB;
    bool demo;
    store::StoreMode mode;
    std::int64_t limit;
    std::int64_t imageMB = 64;
    std::int64_t imageLimit = 64LL << 20;
  } cases[] = {
      {"the defaults", true, 64, false, store::StoreMode::readWrite, 64LL << 20},
      {"switched off", false, 64, false, store::StoreMode::off, 64LL << 20},
      {"a demo run never touches it", true, 64, true, store::StoreMode::off, 64LL << 20},
      {"no limit", true, 0, false, store::StoreMode::readWrite, 0},
      {"a negative limit is none", true, -3, false, store::StoreMode::readWrite, 0},
      {"a huge limit does not wrap", true, std::numeric_limits<std::int64_t>::max(), false,
       store::StoreMode::readWrite, (std::numeric_limits<std::int64_t>::max() >> 20) << 20},
      {"a picture budget of its own", true, 64, false, store::StoreMode::readWrite, 64LL << 20, 200, 200LL << 20},
      {"no pictures kept", true, 64, false, store::StoreMode::readWrite, 64LL << 20, 0, 0},
      {"a negative picture budget keeps none", true, 64, false, store::StoreMode::readWrite, 64LL << 20, -1, 0},
      {"a huge picture budget does not wrap", true, 64, false, store::StoreMode::readWrite, 64LL << 20,
       std::numeric_limits<std::int64_t>::max(), (std::numeric_limits<std::int64_t>::max() >> 20) << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client::Config cfg;
    cfg.Store = c.store;
    cfg.StoreLimitMB = c.limitMB;
    cfg.ImageStoreMB = c.imageMB;
    const store::StoreSettings s = storeSettingsFor(cfg, "/home/u/.config/quorvan/config.json", c.demo);
    EXPECT_EQ(s.path, "/home/u/.config/quorvan/quorvan.db");
    EXPECT_EQ(s.mode, c.mode);
    EXPECT_EQ(s.sizeLimit, c.limit);
    EXPECT_EQ(s.imageLimit, c.imageLimit);
  }
  EXPECT_EQ(storeSettingsFor(client::Config{}, "config.json", false).path, "quorvan.db");
  EXPECT_EQ(storeSettingsFor(client::Config{}, "/opt/q//bin/config.json", false).path, "/opt/q/bin/quorvan.db");
}

TEST(LocalStore, OpeningTellsWhatTheUserMustKnow) {
  TempDir dir;
  const client::Config cfg;
  // A fresh store: open, private to the user, nothing to tell.
  {
    OpenedStore fresh = openLocalStore(storeSettingsFor(cfg, dir / "config.json", false));
    EXPECT_TRUE(fresh.store.writable());
    EXPECT_TRUE(fresh.notices.empty());
    struct stat st {};
    ASSERT_EQ(stat((dir / "quorvan.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // A file that is no database: moved aside, a fresh store made, and the user told.
  std::filesystem::create_directory(dir / "garbage");
  std::ofstream(dir / "garbage/quorvan.db") << std::string(4096, 'g');
  OpenedStore remade = openLocalStore(storeSettingsFor(cfg, dir / "garbage/config.json", false));
  EXPECT_TRUE(remade.store.writable());
  ASSERT_EQ(remade.notices.size(), 1u);
  EXPECT_TRUE(remade.notices[0].starts_with("存储文件已损坏，已改名为 ")) << remade.notices[0];
  // A store that cannot be opened at all (a directory where the file should be): none, and why.
  std::filesystem::create_directories(dir / "blocked/quorvan.db");
  OpenedStore none = openLocalStore(storeSettingsFor(cfg, dir / "blocked/config.json", false));
  EXPECT_FALSE(none.store.isOpen());
  ASSERT_EQ(none.notices.size(), 1u);
  EXPECT_TRUE(none.notices[0].starts_with("本地存储不可用: ")) << none.notices[0];
  // Switched off: no file, nothing to tell.
  client::Config off;
  off.Store = false;
  OpenedStore closed = openLocalStore(storeSettingsFor(off, dir / "off/config.json", false));
  EXPECT_FALSE(closed.store.isOpen());
  EXPECT_TRUE(closed.notices.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "off/quorvan.db"));
}

}  // namespace
}  // namespace quorvan::startup
