/*
 * Keeps the pictures within their budget by summing recorded sizes, not by measuring pages. Both
 * ways of dropping pictures first collect keys and then delete through one helper; an error midway
 * leaves the earlier deletions to the caller's transaction.
 */
#include "store/picture_budget.h"

#include <vector>

namespace quorvan::store {

namespace {

// The picture's rows in the three tables.
SqlStatus dropPictures(Connection& db, const std::vector<std::int64_t>& keys) {
  for (const char* sql : {"DELETE FROM picture_topics WHERE picture = ?1", "DELETE FROM picture_bytes WHERE key = ?1",
                          "DELETE FROM pictures WHERE key = ?1"}) {
    auto stmt = db.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    for (std::int64_t key : keys) {
      stmt->bind(1, key);
      if (auto st = stmt->run(); !st) return st;
    }
  }
  return {};
}

}  // namespace

// total() gives 0 for an empty table, where sum() would give NULL.
SqlResult<std::int64_t> pictureBytes(Connection& db) { return db.queryInteger("SELECT total(file_bytes) FROM pictures"); }

SqlResult<std::int64_t> pictureTableBytes(Connection& db) {
  // An index carries its table's tbl_name, so indexes count too; rootpage > 0 leaves out entries
  // without pages of their own, such as triggers.
  auto roots = db.queryInteger(
      "SELECT count(*) FROM sqlite_schema WHERE rootpage > 0 AND tbl_name IN ('pictures', 'picture_bytes', 'picture_topics')");
  if (!roots) return roots;
  auto pageSize = db.queryInteger("PRAGMA page_size");
  if (!pageSize) return pageSize;
  return *roots * *pageSize;
}

SqlResult<bool> keepPicturesUnder(Connection& db, std::int64_t limit, std::int64_t keep) {
  auto total = pictureBytes(db);
  if (!total) return std::unexpected(total.error());
  if (*total <= limit) return false;
  // A limit of 800 gives a target of 700. 0 is not "no limit" here: the target is then 0 as well.
  const std::int64_t target = limit - limit / 8;
  auto stmt = db.prepare("SELECT key, file_bytes FROM pictures WHERE key != ?1 ORDER BY used_at, key");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, keep);
  std::vector<std::int64_t> drop;
  std::int64_t left = *total;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // The bytes of keep stay counted in left, so the rows can run out above the target.
    if (!*row || left <= target) break;
    drop.push_back(stmt->integer(0));
    left -= stmt->integer(1);
  }
  // Ends the read of pictures before rows are deleted from it.
  stmt->reset();
  if (auto st = dropPictures(db, drop); !st) return std::unexpected(st.error());
  return !drop.empty();
}

SqlStatus dropTopicPictures(Connection& db, std::int64_t topicKey) {
  // Must run while the topic's links still exist, as they are what finds its pictures. Those
  // shared with another topic are left out and lose only this topic's link below.
  auto only = db.prepare(
      "SELECT picture FROM picture_topics l WHERE topic = ?1 AND NOT EXISTS "
      "(SELECT 1 FROM picture_topics o WHERE o.picture = l.picture AND o.topic != ?1)");
  if (!only) return std::unexpected(only.error());
  only->bind(1, topicKey);
  auto keys = only->integers();
  if (!keys) return std::unexpected(keys.error());
  if (auto st = dropPictures(db, *keys); !st) return st;
  auto links = db.prepare("DELETE FROM picture_topics WHERE topic = ?1");
  if (!links) return std::unexpected(links.error());
  links->bind(1, topicKey);
  return links->run();
}

}  // namespace quorvan::store
