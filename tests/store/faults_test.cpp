// A store that cannot be used never stops the client: every fault is an error value or a
// fresh file, and a file that is not ours, or is newer, is left as it was.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/schema.h"
#include "store/sqlite.h"
#include "store_fixture.h"
#include "support/unprivileged.h"
#include "support/files.h"

namespace quorvan::store {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using quorvan::testing::readFile;
using quorvan::testing::writeFile;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The files in dir whose names start with prefix.
std::vector<std::string> filesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(prefix)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A second client on the same file, through SQLite directly.
Connection rawConnection(const std::string& path) {
  auto db = Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(db.has_value());
  return db ? std::move(*db) : Connection{};
}

TEST(StoreFaults, ModesOffAndReadOnly) {
  StoreFixture f;
  // Off: closed, nothing made; reads find nothing and writes do nothing.
  Store off = f.open(StoreMode::off);
  EXPECT_FALSE(off.isOpen());
  EXPECT_TRUE(off.saveDraft(Draft{DraftKind::reply, "1", "", "", "", "x", {}}));
  EXPECT_FALSE(off.draft(DraftKind::reply, "1").value());
  // Read-only without a file: closed, and still no file.
  EXPECT_FALSE(f.open(StoreMode::readOnly).isOpen());
  EXPECT_FALSE(fs::exists(f.path));

  ASSERT_TRUE(f.open().saveTopic(sampleTopic("3"), samplePosts("3", 4)));
  const std::string before = readFile(f.path);
  Store ro = f.open(StoreMode::readOnly);
  ASSERT_TRUE(ro.isOpen());
  EXPECT_FALSE(ro.writable());
  EXPECT_EQ(ro.topic("3").value()->posts.size(), 4u);
  EXPECT_TRUE(ro.saveTopic(sampleTopic("4"), samplePosts("4", 1)));  // nothing written
  EXPECT_TRUE(ro.markRead("3", 99));
  EXPECT_FALSE(ro.topic("4").value());
  EXPECT_EQ(ro.readState("3").value()->floors, 4);
  EXPECT_EQ(readFile(f.path), before);
}

TEST(StoreFaults, TheFileIsPrivateToTheUser) {
  StoreFixture f;
  writeFile(f.path, "");
  chmod(f.path.c_str(), 0644);  // an empty file made by someone else's umask
  Store s = f.open();
  ASSERT_TRUE(s.saveDraft(Draft{DraftKind::reply, "1", "", "", "", "x", {}}));
  EXPECT_EQ(modeOf(f.path), 0600);
  EXPECT_EQ(modeOf(f.path + "-wal"), 0600);
  StoreFixture fresh;
  fresh.open();
  EXPECT_EQ(modeOf(fresh.path), 0600);
}

TEST(StoreFaults, AReadOnlyDirectoryIsAnErrorValue) {
  StoreFixture f;
  const std::string locked = f.dir / "locked";
  EXPECT_EQ(quorvan::testing::runUnprivileged(f.dir.path(), [&]() -> std::string {
              if (mkdir(locked.c_str(), 0700) != 0) return "mkdir failed";
              StoreSettings s = f.settings();
              s.path = locked + "/quorvan.db";
              {  // a store made while the directory was writable
                auto made = Store::open(s);
                if (!made || !made->saveDraft(Draft{DraftKind::reply, "1", "", "", "", "x", {}})) return "setup failed";
              }
              if (chmod(locked.c_str(), 0500) != 0) return "chmod failed";
              auto existing = Store::open(s);
              StoreSettings other = s;
              other.path = locked + "/other.db";
              auto missing = Store::open(other);
              chmod(locked.c_str(), 0700);
              if (missing) return "a store was made in a read-only directory";
              if (missing.error().message.find("other.db") == std::string::npos) return missing.error().message;
              // The existing file may open (SQLite reads it without its log) or not; either
              // way nothing hangs or crashes, and a write fails as a value.
              if (existing && existing->isOpen() &&
                  existing->saveDraft(Draft{DraftKind::reply, "2", "", "", "", "y", {}}) &&
                  !existing->draft(DraftKind::reply, "2").value())
                return "a write was reported done but is not there";
              return "";
            }),
            "");
}

TEST(StoreFaults, AGarbageFileIsMovedAsideAndAFreshStoreMade) {
  StoreFixture f;
  const std::string garbage = "这不是数据库 " + std::string(5000, 'g');
  writeFile(f.path, garbage);
  writeFile(f.path + "-wal", "stale log");
  Store s = f.open();
  ASSERT_TRUE(s.isOpen());
  ASSERT_TRUE(s.notice());
  const auto aside = filesStartingWith(f.dir.path(), "quorvan.db.damaged-");
  // 1,700,000,000 is 2023-11-14 22:13:20 UTC; the name uses the local zone's time of day.
  ASSERT_EQ(aside.size(), 2u);  // the file and its log
  EXPECT_TRUE(aside[0].starts_with("quorvan.db.damaged-2023111")) << aside[0];
  EXPECT_EQ(aside[1], aside[0] + "-wal");
  EXPECT_EQ(readFile(f.dir / aside[1]), "stale log");
  EXPECT_NE(s.notice()->find(aside[0]), std::string::npos) << *s.notice();
  EXPECT_EQ(readFile(f.dir / aside[0]), garbage);
  ASSERT_TRUE(s.saveTopic(sampleTopic("1"), samplePosts("1", 2)));
  EXPECT_EQ(s.topic("1").value()->posts.size(), 2u);

  // Damaged again within the same second: a name of its own.
  s = Store{};
  writeFile(f.path, garbage);
  EXPECT_TRUE(f.open().notice());
  EXPECT_EQ(filesStartingWith(f.dir.path(), "quorvan.db.damaged-").size(), 3u);
}

TEST(StoreFaults, DamageFoundLaterMovesTheFileAsideOnce) {
  StoreFixture f;
  {
    Store s = f.open();
    ASSERT_TRUE(s.saveTopic(sampleTopic("1"), samplePosts("1", 200, 300)));
  }  // the last close folds the log into the file
  ASSERT_FALSE(fs::exists(f.path + "-wal"));
  // Two clients have the file open when every page but the first (the header and the table
  // list) is overwritten.
  Store a = f.open();
  Store b = f.open();
  ASSERT_TRUE(a.isOpen() && b.isOpen());
  EXPECT_FALSE(a.notice());
  {
    std::fstream file(f.path, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = static_cast<std::size_t>(fs::file_size(f.path));
    ASSERT_GT(size, 20000u);
    file.seekp(4096);
    file << std::string(size - 4096, '\x5a');
  }

  auto t = a.topic("1");
  ASSERT_FALSE(t);
  EXPECT_NE(t.error().message.find("已损坏，已改名为 " + f.path + ".damaged-"), std::string::npos) << t.error().message;
  const auto aside = filesStartingWith(f.dir.path(), "quorvan.db.damaged-");
  ASSERT_EQ(aside.size(), 2u);  // the file and its log, which the two clients were using
  EXPECT_EQ(aside[1], aside[0] + "-wal");
  // The first client goes on with a fresh file.
  EXPECT_FALSE(a.topic("1").value());
  ASSERT_TRUE(a.saveTopic(sampleTopic("2"), samplePosts("2", 1)));

  // The second finds the damage in the file it still has open, and leaves the fresh one be.
  auto u = b.topic("1");
  ASSERT_FALSE(u);
  EXPECT_NE(u.error().message.find("另一个客户端已把它移走"), std::string::npos) << u.error().message;
  EXPECT_EQ(filesStartingWith(f.dir.path(), "quorvan.db.damaged-"), aside);
  EXPECT_EQ(b.topic("2").value()->posts.size(), 1u);
  // Nothing the first client wrote to the fresh file went with the damaged one.
  a = Store{};
  b = Store{};
  EXPECT_EQ(f.open().topic("2").value()->posts.size(), 1u);
}

TEST(StoreFaults, ANewerStoreOrAnotherProgramsDatabaseIsLeftAlone) {
  struct Case {
    const char* name;
    std::string sql;  // run on a store made by this version
    bool fromStore;
    std::string words;
  };
  const std::string newer = std::to_string(kSchemaVersion + 1);
  const Case cases[] = {
      {"newer version", "PRAGMA user_version = " + newer, true, "较新的版本（格式 " + newer},
      {"another program's tables", "CREATE TABLE notes(x)", false, "不是本程序的存储文件"},
      {"another program's version", "PRAGMA user_version = 5", false, "不是本程序的存储文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    if (c.fromStore) f.open();
    {
      Connection db = rawConnection(f.path);
      ASSERT_TRUE(db.exec(c.sql));
    }
    const std::string before = readFile(f.path);
    auto s = Store::open(f.settings());
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().message.find(c.words), std::string::npos) << s.error().message;
    EXPECT_NE(s.error().message.find(f.path), std::string::npos) << s.error().message;
    EXPECT_EQ(readFile(f.path), before);
    EXPECT_TRUE(filesStartingWith(f.dir.path(), "quorvan.db.damaged").empty());
    EXPECT_FALSE(Store::open(f.settings(StoreMode::readOnly)));
  }
}

TEST(StoreFaults, AnotherClientsLockIsWaitedOutThenAnErrorValue) {
  StoreFixture f;
  StoreSettings quick = f.settings();
  quick.busyTimeout = 20ms;
  Store s = f.open(quick);
  ASSERT_TRUE(s.saveDraft(Draft{DraftKind::reply, "1", "", "", "", "before", {}}));

  // The other client is in the middle of a write: reading goes on, writing fails as a value.
  Connection other = rawConnection(f.path);
  ASSERT_TRUE(other.exec("BEGIN IMMEDIATE; INSERT INTO drafts VALUES('reply', '2', '', '', '', 'other', 0)"));
  EXPECT_EQ(s.draft(DraftKind::reply, "1").value()->body, "before");
  auto blocked = s.saveDraft(Draft{DraftKind::reply, "3", "", "", "", "mine", {}});
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().message.find("locked"), std::string::npos) << blocked.error().message;
  ASSERT_TRUE(other.exec("COMMIT"));
  // Once it is done, both clients' writes are there.
  ASSERT_TRUE(s.saveDraft(Draft{DraftKind::reply, "3", "", "", "", "mine", {}}));
  EXPECT_EQ(s.draft(DraftKind::reply, "2").value()->body, "other");
  EXPECT_EQ(s.draft(DraftKind::reply, "3").value()->body, "mine");
}

TEST(StoreFaults, AFileHeldExclusivelyFailsToOpenAsAValue) {
  StoreFixture f;
  Connection other = rawConnection(f.path);
  ASSERT_TRUE(other.exec("PRAGMA locking_mode = EXCLUSIVE; CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES(1)"));
  StoreSettings quick = f.settings();
  quick.busyTimeout = 20ms;
  auto s = Store::open(quick);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message.find("locked"), std::string::npos) << s.error().message;
}

TEST(StoreFaults, TwoClientsWritingAtOnceLoseNothing) {
  StoreFixture f;
  f.open();  // made before the clients start
  constexpr int kWrites = 25;
  StoreSettings patient = f.settings();
  patient.busyTimeout = 30'000ms;  // the locks are held for moments; this only bounds a stuck test
  auto writeAll = [&](const std::string& who) -> bool {
    auto s = Store::open(patient);
    if (!s) return false;
    for (int i = 0; i < kWrites; ++i) {
      if (!s->saveDraft(Draft{DraftKind::message, who + std::to_string(i), "", "", "", "x", {}})) return false;
      if (!s->saveTopic(sampleTopic(who + std::to_string(i)), samplePosts(who, 3))) return false;
    }
    return true;
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(writeAll("child") ? 0 : 1);
  const bool parentOK = writeAll("parent");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(parentOK);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Store s = f.open();
  for (const std::string who : {"child", "parent"}) {
    for (int i = 0; i < kWrites; ++i) {
      EXPECT_TRUE(s.draft(DraftKind::message, who + std::to_string(i)).value()) << who << i;
      EXPECT_TRUE(s.topic(who + std::to_string(i)).value()) << who << i;
    }
  }
}

TEST(StoreFaults, AKilledClientLosesNothingItCommitted) {
  StoreFixture f;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto s = Store::open(f.settings());
    if (s && s->saveTopic(sampleTopic("1"), samplePosts("1", 50)) && s->saveLastFloor("1", 9)) raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(fs::exists(f.path + "-wal"));  // killed before it could fold its log in
  Store s = f.open();
  EXPECT_EQ(s.topic("1").value()->posts, samplePosts("1", 50));
  EXPECT_EQ(s.readState("1").value()->lastFloor, 9);
}

TEST(StoreFaults, OverTheSizeLimitTheTopicsReadLongestAgoGo) {
  StoreFixture f;
  StoreSettings small = f.settings();
  // Each topic below takes about 80 KB of pages and the empty store about 100 KB (its tables and
  // the index's): the limit holds two topics below seven eighths of it and not three.
  small.sizeLimit = 340 * 1024;
  Store s = f.open(small);
  ASSERT_TRUE(s.saveDraft(Draft{DraftKind::topic, "", "1", "板块", "标题", "正文", {}}));
  // Ten topics of about 60 KB, read one after the other; topic 0 is read again before each.
  for (int i = 0; i < 10; ++i) {
    f.clock.advance(60);
    if (i > 0) {
      ASSERT_TRUE(s.markRead("0", 60));
      f.clock.advance(1);
    }
    ASSERT_TRUE(s.saveTopic(sampleTopic(std::to_string(i)), samplePosts(std::to_string(i), 60, 1000)));
  }
  auto used = s.usedBytes();
  ASSERT_TRUE(used);
  EXPECT_LE(*used, small.sizeLimit);
  // Kept: topic 0 and the topics read last, in an unbroken run up to the one just written.
  std::string kept;
  for (int i = 0; i < 10; ++i) kept += s.topic(std::to_string(i)).value() ? 'k' : '-';
  EXPECT_THAT(kept, ::testing::MatchesRegex("k-+k+")) << kept;
  // A dropped topic keeps its read state; the draft stays.
  EXPECT_EQ(s.readState("1").value()->floors, 60);
  EXPECT_TRUE(s.draft(DraftKind::topic, "").value());
  // The file on disk shrinks back under the limit once the log is folded in.
  s = Store{};
  EXPECT_LE(static_cast<std::int64_t>(fs::file_size(f.path)), small.sizeLimit);

  // A topic bigger than the limit on its own is still kept whole.
  Store again = f.open(small);
  ASSERT_TRUE(again.saveTopic(sampleTopic("big"), samplePosts("big", 400, 1000)));
  EXPECT_EQ(again.topic("big").value()->posts.size(), 400u);
  EXPECT_FALSE(again.topic("9").value());
}

TEST(StoreFaults, TheSchemaIsMadeInAnEmptyFileAndKeptAcrossOpens) {
  StoreFixture f;
  writeFile(f.path, "");
  Store s = f.open();
  ASSERT_TRUE(s.isOpen());
  EXPECT_FALSE(s.notice());
  s = Store{};
  Connection db = rawConnection(f.path);
  EXPECT_EQ(db.queryInteger("PRAGMA user_version").value(), kSchemaVersion);
  EXPECT_EQ(db.queryInteger("PRAGMA application_id").value(), 0x51525653);
  EXPECT_EQ(db.queryInteger("PRAGMA auto_vacuum").value(), 2);  // incremental
  db = Connection{};
  // Opening a store of the current version changes nothing in it.
  const std::string before = readFile(f.path);
  f.open();
  EXPECT_EQ(readFile(f.path), before);
}

}  // namespace
}  // namespace quorvan::store
