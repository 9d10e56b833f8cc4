#pragma once
// The configuration file: the client's settings record as one JSON file, loaded at start-up
// and saved whenever the cookie changes.
#include <string>
#include <string_view>

#include "client/config.h"
#include "core/error.h"

namespace quorvan::startup {

// The record read from a file, with the error of the read or decode (none on success). A
// missing file gives the defaults and no error; on a decode error `config` holds what was
// decoded before the caller gives up.
struct LoadConfigResult {
  client::Config config;
  Status status;
};
LoadConfigResult LoadConfig(const std::string& path);
// The same for the text of a file that exists: decode, checks and fill-ins.
LoadConfigResult decodeConfig(std::string_view text);

// Writes the whole record, replacing the file atomically (a temporary file in the same
// directory, flushed to disk, renamed over the target; a symbolic link's target is replaced).
// Missing directories are created with mode 0700, a new file gets mode 0600 and an existing
// one keeps its permission bits.
Status SaveConfig(const std::string& path, const client::Config& cfg);

// The JSON text SaveConfig writes: two-space indentation, keys in field order, "<", ">" and
// "&" escaped, no newline after the closing brace.
std::string encodeConfig(const client::Config& cfg);

}  // namespace quorvan::startup
