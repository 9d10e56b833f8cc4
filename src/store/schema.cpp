#include "store/schema.h"

#include <array>
#include <string>

namespace quorvan::store {

namespace {

// Version 1, made in an empty file.
//   topics   one row per topic: its head as last loaded, when that was (loaded_at, NULL when
//            only the read state is kept), when the user last read it, how many floors it had
//            then, and the floor last selected. Times are Unix seconds.
//   posts    the floors of the stored topics, a topic's in page order in its range of pos
//            (postRange in schema.h).
//   lists    one row per list as last loaded: a topic list ("topics", its kind, forum and
//            page), the private messages ("messages") or an activity tab ("activity", the tab
//            key as kind); its entries are in list_topics, list_messages or list_activity.
//   drafts   text typed but not posted: a reply per topic ("reply", topic id), the new topic
//            ("topic", ""), a message per recipient ("message", user id).
constexpr const char* kVersion1 = R"sql(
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

// Version 2: pictures as they were fetched, within a budget of their own.
//   pictures        one row per picture address: its size as fetched, what it takes in the
//                   file (pictureFileBytes in picture_space.h), when it was fetched and when
//                   it was last shown (Unix seconds); the least recently shown give way first.
//   picture_bytes   the encoded bytes, apart, so that the budget's reads never touch them.
//   picture_topics  which stored topics (topics.key) a picture belongs to; a picture goes when
//                   the last of its topics' copies goes.
constexpr const char* kVersion2 = R"sql(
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

// Version 3: the words of the stored topics, for the local search.
//   topic_words  the titles and authors of topics, an index over the topics table's own rows
//   post_words   the authors and texts of the floors, over the posts table's rows
//   post_pending the floors written since their words were last indexed (a new floor, or one
//                whose author or text changed): the floors are indexed a few at a time after
//                the write that keeps them (Store::indexPending), so that keeping a topic costs
//                little more than its rows; until then a search reads them as they are.
//   topic_pending the same for the topics' titles and authors.
// Both are FTS5 tables with external content (they keep no copy of the text, only the index)
// and the trigram tokenizer, which finds any run of three or more characters, Chinese
// included, without regard to case. detail=none keeps only which rows hold a trigram: a search
// asks for the rows that hold all of a word's trigrams and reads them to check that they hold
// the word itself (store/store_search.cpp); columnsize=0 keeps no text lengths, which
// only ranking needs (the search orders by reading time). The triggers keep the index in step with
// every change and every eviction (a floor's words are taken out of the index only if they were
// put in: a pending floor has none there); a floor that a new load leaves as it was is not rewritten,
// and a change of a topic's read state touches no index. The floors a write adds are marked
// pending by the write itself, in one statement (Store::saveTopic), not row by row. (A
// trigger's own conflict clause gives way to the statement that fired it, an upsert here: the
// triggers test for the row rather than ignore the conflict.)
constexpr const char* kVersion3 = R"sql(
CREATE VIRTUAL TABLE topic_words USING fts5(
  title, author, content='topics', content_rowid='key', tokenize='trigram', detail='none', columnsize=0);
CREATE VIRTUAL TABLE post_words USING fts5(
  author, content, content='posts', content_rowid='pos', tokenize='trigram', detail='none', columnsize=0);
CREATE TABLE topic_pending(key INTEGER PRIMARY KEY);
CREATE TRIGGER topic_words_insert AFTER INSERT ON topics BEGIN
  INSERT INTO topic_pending(key) SELECT new.key WHERE NOT EXISTS (SELECT 1 FROM topic_pending WHERE key = new.key);
END;
CREATE TRIGGER topic_words_delete AFTER DELETE ON topics BEGIN
  INSERT INTO topic_words(topic_words, rowid, title, author)
    SELECT 'delete', old.key, old.title, old.author WHERE NOT EXISTS (SELECT 1 FROM topic_pending WHERE key = old.key);
  DELETE FROM topic_pending WHERE key = old.key;
END;
CREATE TRIGGER topic_words_update AFTER UPDATE OF title, author ON topics
    WHEN old.title IS NOT new.title OR old.author IS NOT new.author BEGIN
  INSERT INTO topic_words(topic_words, rowid, title, author)
    SELECT 'delete', old.key, old.title, old.author WHERE NOT EXISTS (SELECT 1 FROM topic_pending WHERE key = old.key);
  INSERT INTO topic_pending(key) SELECT new.key WHERE NOT EXISTS (SELECT 1 FROM topic_pending WHERE key = new.key);
END;
CREATE TABLE post_pending(pos INTEGER PRIMARY KEY);
CREATE TRIGGER post_words_delete AFTER DELETE ON posts BEGIN
  INSERT INTO post_words(post_words, rowid, author, content)
    SELECT 'delete', old.pos, old.author, old.content WHERE NOT EXISTS (SELECT 1 FROM post_pending WHERE pos = old.pos);
  DELETE FROM post_pending WHERE pos = old.pos;
END;
CREATE TRIGGER post_words_update AFTER UPDATE OF author, content ON posts
    WHEN old.author IS NOT new.author OR old.content IS NOT new.content BEGIN
  INSERT INTO post_words(post_words, rowid, author, content)
    SELECT 'delete', old.pos, old.author, old.content WHERE NOT EXISTS (SELECT 1 FROM post_pending WHERE pos = old.pos);
  INSERT INTO post_pending(pos) SELECT new.pos WHERE NOT EXISTS (SELECT 1 FROM post_pending WHERE pos = new.pos);
END;
INSERT INTO topic_pending(key) SELECT key FROM topics;
INSERT INTO post_pending(pos) SELECT pos FROM posts;
)sql";

// steps[v] brings a file from version v to v + 1.
constexpr std::array<const char*, kSchemaVersion> kSteps{kVersion1, kVersion2, kVersion3};

}  // namespace

SqlResult<FileInfo> inspect(Connection& db) {
  auto version = db.queryInteger("PRAGMA user_version");
  if (!version) return std::unexpected(version.error());
  auto app = db.queryInteger("PRAGMA application_id");
  if (!app) return std::unexpected(app.error());
  auto tables = db.queryInteger("SELECT count(*) FROM sqlite_schema");
  if (!tables) return std::unexpected(tables.error());
  FileInfo info{FileKind::foreign, *version};
  if (*app == kApplicationID) info.kind = *version > kSchemaVersion ? FileKind::newer : FileKind::ours;
  else if (*app == 0 && *version == 0 && *tables == 0) info.kind = FileKind::empty;
  return info;
}

SqlStatus prepareEmpty(Connection& db) { return db.exec("PRAGMA auto_vacuum = INCREMENTAL"); }

SqlStatus migrate(Connection& db) {
  auto before = inspect(db);
  if (!before) return std::unexpected(before.error());
  if (before->kind == FileKind::ours && before->version == kSchemaVersion) return {};
  auto tx = Transaction::write(db);
  if (!tx) return std::unexpected(tx.error());
  auto info = inspect(db);  // again, under the write lock: another client may have been first
  if (!info) return std::unexpected(info.error());
  if (info->kind == FileKind::newer || info->kind == FileKind::foreign)
    return std::unexpected(SqlError{SQLITE_ERROR, "the file changed while it was being set up"});
  for (std::int64_t v = info->kind == FileKind::empty ? 0 : info->version; v < kSchemaVersion; ++v) {
    if (auto st = db.exec(kSteps[static_cast<std::size_t>(v)]); !st) return st;
  }
  if (auto st = db.exec("PRAGMA application_id = " + std::to_string(kApplicationID) +
                        "; PRAGMA user_version = " + std::to_string(kSchemaVersion));
      !st)
    return st;
  return tx->commit();
}

}  // namespace quorvan::store
