#pragma once
// Store files as earlier versions of the program made them, for the tests of their migration:
// each version's tables as that version created them (copied here, never taken from the
// current schema), and a few rows of every kind written straight into them.
#include <sqlite3.h>

#include <string>

#include "store/sqlite.h"

namespace quorvan::testing {

// Version 1: topics with their floors, lists, drafts.
inline constexpr const char* kStoreVersion1Tables = R"sql(
CREATE TABLE topics(
  key INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  title TEXT, author TEXT, author_id TEXT, category TEXT,
  replies INTEGER, views INTEGER, pinned INTEGER, url TEXT,
  updated_s INTEGER, updated_ns INTEGER, updated_tz INTEGER,
  loaded_at INTEGER,
  read_at INTEGER,
  read_floors INTEGER NOT NULL DEFAULT 0,
  last_floor INTEGER NOT NULL DEFAULT 0);
CREATE TABLE posts(
  pos INTEGER PRIMARY KEY,
  id TEXT, topic_id TEXT, author TEXT, author_id TEXT, floor INTEGER, content TEXT, url TEXT,
  created_s INTEGER, created_ns INTEGER, created_tz INTEGER);
CREATE TABLE lists(
  key INTEGER PRIMARY KEY,
  what TEXT NOT NULL,
  kind TEXT NOT NULL,
  forum_id TEXT NOT NULL,
  page INTEGER NOT NULL,
  forum_name TEXT NOT NULL,
  loaded_at INTEGER NOT NULL,
  UNIQUE(what, kind, forum_id, page));
CREATE TABLE list_topics(
  list INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  id TEXT, title TEXT, author TEXT, author_id TEXT, category TEXT,
  replies INTEGER, views INTEGER, pinned INTEGER, url TEXT,
  updated_s INTEGER, updated_ns INTEGER, updated_tz INTEGER,
  PRIMARY KEY(list, idx)) WITHOUT ROWID;
CREATE TABLE list_messages(
  list INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  id TEXT, from_name TEXT, from_uid TEXT, content TEXT, quote TEXT, unread INTEGER, created_label TEXT,
  created_s INTEGER, created_ns INTEGER, created_tz INTEGER,
  PRIMARY KEY(list, idx)) WITHOUT ROWID;
CREATE TABLE list_activity(
  list INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  id TEXT, kind TEXT, title TEXT, text TEXT, url TEXT, topic_id TEXT, floor INTEGER, read INTEGER,
  created_s INTEGER, created_ns INTEGER, created_tz INTEGER,
  PRIMARY KEY(list, idx)) WITHOUT ROWID;
CREATE TABLE drafts(
  kind TEXT NOT NULL,
  target TEXT NOT NULL,
  forum_id TEXT NOT NULL,
  forum_name TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  saved_at INTEGER NOT NULL,
  PRIMARY KEY(kind, target)) WITHOUT ROWID;
)sql";

// What every old file holds, in version 1's tables: topic 7001 (key 1) stored with three
// floors and read, topic 7002 (key 2) with only its read state, the latest list of both, one
// message, one activity entry and a reply draft. Floor 2 of topic 7001 has a link of its own;
// the others' topic id and link are the implied ones (NULL).
inline constexpr const char* kStoreVersion1Rows = R"sql(
INSERT INTO topics VALUES(1, '7001', '旧版本里的帖子：Vim 配置', 'oldtimer', '501', '技术', 2, 88, 0, '/topic/7001',
  1689990000, 0, 28800, 1690000000, 1690000500, 3, 2);
INSERT INTO topics(key, id, read_at, read_floors, last_floor) VALUES(2, '7002', 1690000100, 12, 5);
INSERT INTO posts VALUES(1048576, 'p1', NULL, 'oldtimer', '501', 1, '请教一下 .vimrc 里怎么设置缩进', NULL, 1689990000, 0, 28800);
INSERT INTO posts VALUES(1048577, 'p2', NULL, '路人甲', '502', 2, '用 set shiftwidth=4 就行', '/topic/7001?floor=2#reply', 1689990060, 0, 28800);
INSERT INTO posts VALUES(1048578, 'p3', NULL, 'oldtimer', '501', 3, '谢谢，解决了', NULL, NULL, 0, 0);
INSERT INTO lists VALUES(1, 'topics', 'latest', '', 1, '', 1690000000);
INSERT INTO list_topics VALUES(1, 0, '7001', '旧版本里的帖子：Vim 配置', 'oldtimer', '501', '技术', 2, 88, 0, '/topic/7001',
  1689990000, 0, 28800);
INSERT INTO list_topics VALUES(1, 1, '7002', '另一个帖子', 'someone', '503', '灌水', 11, 300, 1, '/topic/7002',
  NULL, 0, 0);
INSERT INTO lists VALUES(2, 'messages', '', '', 1, '', 1690000000);
INSERT INTO list_messages VALUES(2, 0, 'm1', 'bob', '77', '晚上见', NULL, 1, '3 小时前', 1689999000, 0, 0);
INSERT INTO lists VALUES(3, 'activity', 'replies', '', 1, '', 1690000000);
INSERT INTO list_activity VALUES(3, 0, 'a1', '回帖', 'Re: Vim', '同意', '/topic/7001?floor=2', '7001', 2, 1,
  1689999500, 0, 0);
INSERT INTO drafts VALUES('reply', '7001', '', '', '', '还没写完的回复', 1690000200);
)sql";

// Version 2 added the pictures.
inline constexpr const char* kStoreVersion2Tables = R"sql(
CREATE TABLE pictures(
  key INTEGER PRIMARY KEY,
  url TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  file_bytes INTEGER NOT NULL,
  fetched_at INTEGER NOT NULL,
  used_at INTEGER NOT NULL);
CREATE INDEX pictures_by_use ON pictures(used_at, key);
CREATE TABLE picture_bytes(
  key INTEGER PRIMARY KEY,
  bytes BLOB NOT NULL);
CREATE TABLE picture_topics(
  topic INTEGER NOT NULL,
  picture INTEGER NOT NULL,
  PRIMARY KEY(topic, picture)) WITHOUT ROWID;
CREATE INDEX picture_topics_by_picture ON picture_topics(picture);
)sql";

// A picture of topic 7001 (key 1): bytes 0x89 'P' 'N' 'G' 0x00 0xFF.
inline constexpr const char* kStoreVersion2Rows = R"sql(
INSERT INTO pictures VALUES(1, 'https://img.example.org/old.png', 6, 4400, 1690000300, 1690000400);
INSERT INTO picture_bytes VALUES(1, x'89504E4700FF');
INSERT INTO picture_topics VALUES(1, 1);
)sql";

// Makes the file at path as the program of that version (1 or 2) left it: its settings, its
// tables and version, and the rows above. Returns an empty text, or what failed.
inline std::string makeOldStore(const std::string& path, int version) {
  auto db = quorvan::store::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!db) return db.error().message;
  std::string sql = "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA journal_mode = WAL; BEGIN;";
  sql += kStoreVersion1Tables;
  if (version >= 2) sql += kStoreVersion2Tables;
  sql += kStoreVersion1Rows;
  if (version >= 2) sql += kStoreVersion2Rows;
  sql += "PRAGMA application_id = 1364350547; PRAGMA user_version = " + std::to_string(version) + "; COMMIT;";
  auto st = db->exec(sql);
  return st ? std::string() : st.error().message;
}

}  // namespace quorvan::testing
