#pragma once
// The store's tables and their version. The version is the file's user_version; the store
// reads files of its own version and older ones (each older version has a step that brings
// it one version up), and leaves a file of a newer version alone.
#include <cstdint>

#include "store/sqlite.h"

namespace quorvan::store {

inline constexpr std::int64_t kSchemaVersion = 2;
// The file's application_id: marks a database as this program's store ("QRVS").
inline constexpr std::int64_t kApplicationID = 0x51525653;

// A stored topic's floors are the rows of posts whose pos runs from the topic's key times
// 2^20 (its first floor in page order) upwards: they lie together in the table, and are read,
// replaced and dropped as one range of it, without an index of their own. A topic keeps at
// most 2^20 floors.
inline constexpr std::int64_t kMaxStoredFloors = std::int64_t{1} << 20;
struct PostRange {
  std::int64_t first;
  std::int64_t last;
};
inline PostRange postRange(std::int64_t topicKey) {
  return {topicKey * kMaxStoredFloors, topicKey * kMaxStoredFloors + kMaxStoredFloors - 1};
}

// What a file holds before the store uses it.
enum class FileKind {
  empty,     // no tables yet: a new store is made in it
  ours,      // a store of this version or an older one
  newer,     // a store of a newer version
  foreign,   // some other program's database
};

struct FileInfo {
  FileKind kind = FileKind::empty;
  std::int64_t version = 0;
};

// Reads the version and the application id (this reads the file's first page and its table
// list, so a file that is not a database, or whose table list is damaged, fails here).
SqlResult<FileInfo> inspect(Connection& db);

// Chooses what must be chosen before anything is written to an empty file: that pages freed
// by dropped topics go back to the file system. Does nothing to a file that has a first page.
SqlStatus prepareEmpty(Connection& db);

// Brings an empty file or a store of an older version to kSchemaVersion, in one transaction.
// A second client that does the same at the same moment waits, then finds the work done.
SqlStatus migrate(Connection& db);

}  // namespace quorvan::store
