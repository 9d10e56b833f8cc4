#pragma once
// The settings of a site session: one record of settings and site path templates, as the
// configuration file holds them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/origin.h"

namespace quorvan::client {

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
  // The site search: the list page that takes the words as its q parameter.
  std::string Search = "/";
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
  // Colours for a terminal with a light background (true) or a dark one (false); unset (null in
  // the file), the front end finds out from the terminal.
  std::optional<bool> LightBackground;
  // Programs that run in the terminal when BROWSER names them (lynx, w3m, elinks and links
  // are known without being listed): the front end lends them the terminal.
  std::vector<std::string> TerminalBrowsers;
  // The local store beside the configuration file (what was loaded and read, drafts), and the
  // size it is kept under in MiB (0 or less: no limit).
  bool Store = true;
  std::int64_t StoreLimitMB = 64;
  // The pictures' own budget in the store, in MiB (0 or less: no picture is kept).
  std::int64_t ImageStoreMB = 64;
  // Pictures in posts: how they are drawn ("auto", "cells", "kitty", "sixel", "off") and the
  // most rows one takes.
  std::string Images = "auto";
  std::int64_t ImageRows = 12;
  // The next page of a topic list fetched in the background once the keyboard has been idle
  // on a page for a moment, so that the page key shows it at once.
  bool Prefetch = true;
  client::Endpoints Endpoints;
  bool operator==(const Config&) const = default;
};

// A copy of the default record.
inline Config DefaultConfig() { return Config{}; }

}  // namespace quorvan::client
