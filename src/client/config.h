#pragma once
// The configuration file: one JSON record of settings and site path templates.
#include <cstdint>
#include <string>

#include "client/error.h"

namespace quorvan::client {

// The default site origin, a build setting (https origin, no trailing "/").
inline constexpr const char* kDefaultSiteOrigin = QUORVAN_DEFAULT_ORIGIN;
inline constexpr const char* kDefaultUserAgent = "quorvan/0.1 (terminal client)";

struct Endpoints {
  std::string Topics = "/";
  std::string Topic = "/topic/{id}";
  std::string Reply = "/reply_edit";
  std::string NewTopic = "/topic_edit";
  std::string Messages = "/user/{uid}?tab=notifications";
  std::string SendMessage = "/notify/{uid}";
  std::string Notifications = "/user/{uid}?tab=notifications";
  std::string Featured = "/topic_featured";
  std::string Footprints = "/unread_topic_notice_footprint";
  std::string Checkin = "/daily_checkin";
  bool operator==(const Endpoints&) const = default;
};

struct Config {
  std::string BaseURL = kDefaultSiteOrigin;
  std::string Cookie;
  std::string CSRFToken;
  std::string UserAgent = kDefaultUserAgent;
  std::int64_t TimeoutSec = 20;
  std::string PageParam = "p";
  bool APIMode = false;
  client::Endpoints Endpoints;
  bool operator==(const Config&) const = default;
};

// A copy of the default record.
Config DefaultConfig();

// The record read from a file, with the error of the read or decode (none on success). A
// missing file gives the defaults and no error; on a decode error `config` holds what was
// decoded before the caller gives up.
struct LoadConfigResult {
  Config config;
  Status status;
};
LoadConfigResult LoadConfig(const std::string& path);

// Writes the whole record, replacing the file atomically (a temporary file in the same
// directory, flushed to disk, renamed over the target; a symbolic link's target is replaced).
// Missing directories are created with mode 0700, a new file gets mode 0600 and an existing
// one keeps its permission bits.
Status SaveConfig(const std::string& path, const Config& cfg);

// The JSON text SaveConfig writes: two-space indentation, keys in field order, "<", ">" and
// "&" escaped, no newline after the closing brace.
std::string encodeConfig(const Config& cfg);

// config.json next to the running executable, or "config.json" when that path is unknown.
std::string DefaultConfigPath();
// The directory part of exe joined with "config.json" ("config.json" for a blank path).
std::string ConfigPathForExecutable(const std::string& exe);

}  // namespace quorvan::client
