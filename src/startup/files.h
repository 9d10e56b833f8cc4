#pragma once
// File-system helpers for the configuration file: path cleaning, reading a whole file,
// creating directories and replacing a file atomically.
#include <string>
#include <sys/types.h>

#include "core/error.h"

namespace quorvan::startup {

// The shortest equivalent of a slash-separated path: no doubled separators, no "." elements,
// ".." resolved lexically; "." for an empty result.
std::string cleanPath(const std::string& path);
// Everything before the last "/", cleaned; "." when there is none.
std::string dirName(const std::string& path);
// cleanPath of a + "/" + b.
std::string joinPath(const std::string& a, const std::string& b);

// The whole file; notFound tells a missing file apart from other failures.
struct ReadResult {
  std::string data;
  Status status;
  bool notFound = false;
};
ReadResult readWholeFile(const std::string& path);

// Creates dir and its missing parents with the given mode; an existing directory is fine.
Status makeDirs(const std::string& dir, mode_t mode);

// Replaces the file at path (or, for a symbolic link, the file it points to) with data: a
// temporary file in the same directory is written, flushed to disk and renamed over the
// target. A new file gets newMode; an existing file keeps its permission bits (and its owner
// where the process may set it). On failure the old file is untouched. An existing file must
// be writable (else the error is the one a plain write would meet); it is rewritten in place,
// not replaced, when it has other hard links or its directory takes no temporary file.
Status replaceFile(const std::string& path, const std::string& data, mode_t newMode);

}  // namespace quorvan::startup
