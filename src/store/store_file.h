#pragma once
// The store's file on disk, apart from what SQLite does with it: made private to the user,
// and a damaged one moved aside with its log.
#include <sys/types.h>

#include <optional>
#include <string>

#include "core/error.h"
#include "core/time.h"

namespace quorvan::store {

bool fileExists(const std::string& path);

// Which file a path names (it may be renamed or replaced while it is open).
struct FileID {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileID&) const = default;
};
std::optional<FileID> fileID(const std::string& path);

// Makes the file (empty) with mode 0600 if it is missing, and takes the group's and others'
// bits off an existing one that this user owns. SQLite gives its log files the same mode.
Status preparePrivateFile(const std::string& path);

// "<path>.damaged-<YYYYMMDD-HHMMSS>" in the time's own zone, with "-2", "-3", ... after it
// when that name is taken.
std::string damagedName(const std::string& path, const Time& at);

// Renames the file (and its write-ahead log and rollback journal, which belong to it) to
// damagedName and removes its shared-memory index; returns the new name. When the path no
// longer names the damaged file (another client moved it aside first and made a fresh one),
// nothing is renamed and the result is empty.
Result<std::optional<std::string>> moveAside(const std::string& path, const Time& at, const FileID& damaged);

}  // namespace quorvan::store
