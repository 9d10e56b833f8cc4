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

Config DefaultConfig();
// The record to use and no error; a missing file gives the defaults. On a decode error the
// record decoded so far comes back inside the error path's companion (see LoadConfigResult).
struct LoadConfigResult {
  Config config;
  Status status;
};
LoadConfigResult LoadConfig(const std::string& path);
Status SaveConfig(const std::string& path, const Config& cfg);
std::string DefaultConfigPath();
std::string ConfigPathForExecutable(const std::string& exe);

}  // namespace quorvan::client
