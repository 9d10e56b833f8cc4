#include "startup/config_file.h"

#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/json_text.h"
#include "core/utf8text.h"
#include "image/draw_mode.h"
#include "startup/files.h"

namespace quorvan::startup {

using client::Config;
using client::DefaultConfig;
using client::Endpoints;

namespace {

using ordered_json = nlohmann::ordered_json;

// More rows than a tall window holds.
constexpr std::int64_t kMaxImageRows = 200;

const std::array<FieldSpec<Config>, 15> kConfigFields{{
    {"base_url", &Config::BaseURL},
    {"cookie", &Config::Cookie},
    {"csrf_token", &Config::CSRFToken},
    {"user_agent", &Config::UserAgent},
    {"timeout_sec", &Config::TimeoutSec},
    {"page_param", &Config::PageParam},
    {"api_mode", &Config::APIMode},
    {"light_background", &Config::LightBackground},
    {"terminal_browsers", &Config::TerminalBrowsers},
    {"store", &Config::Store},
    {"store_limit_mb", &Config::StoreLimitMB},
    {"image_store_mb", &Config::ImageStoreMB},
    {"images", &Config::Images},
    {"image_rows", &Config::ImageRows},
    {"prefetch", &Config::Prefetch},
}};

const std::array<FieldSpec<Endpoints>, 11> kEndpointFields{{
    {"topics", &Endpoints::Topics},
    {"topic", &Endpoints::Topic},
    {"reply", &Endpoints::Reply},
    {"new_topic", &Endpoints::NewTopic},
    {"messages", &Endpoints::Messages},
    {"send_message", &Endpoints::SendMessage},
    {"notifications", &Endpoints::Notifications},
    {"featured", &Endpoints::Featured},
    {"footprints", &Endpoints::Footprints},
    {"checkin", &Endpoints::Checkin},
    {"search", &Endpoints::Search},
}};

// Decodes every member it can and reports the first failure, so that the record holds all
// the well-typed values that came before and after a bad one.
template <class R, std::size_t N>
Status decodeObject(const ordered_json& j, R& record, const std::array<FieldSpec<R>, N>& fields,
                    std::string_view name, Status (*nested)(std::string_view, const ordered_json&, R&) = nullptr) {
  if (j.is_null()) return {};
  if (!j.is_object()) return fail("json: cannot unmarshal " + std::string(j.type_name()) + " into " + std::string(name));
  Status first;
  for (auto it = j.begin(); it != j.end(); ++it) {
    Status st = decodeMember(it.key(), it.value(), record, fields, name);
    if (st && nested) st = nested(it.key(), it.value(), record);
    if (!st && first) first = st;
  }
  return first;
}

Status decodeEndpointsMember(std::string_view key, const ordered_json& value, Config& cfg) {
  if (!keyMatches(key, "endpoints")) return {};
  return decodeObject(value, cfg.Endpoints, kEndpointFields, "Config.endpoints");
}

// Values that go into request headers as they stand: a line break or NUL in one would add
// header lines of its own to every request.
Status headerSafe(const Config& cfg) {
  for (const auto& [key, value] : {std::pair{"base_url", &cfg.BaseURL}, std::pair{"csrf_token", &cfg.CSRFToken},
                                   std::pair{"user_agent", &cfg.UserAgent}}) {
    if (value->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return fail(std::string("配置项 ") + key + " 含有换行或 NUL 字符，不能用作请求头");
  }
  return {};
}

// The pictures' settings: one of the known ways of drawing, and a sensible number of rows.
Status pictureSettings(const Config& cfg) {
  if (!image::parseImagesSetting(cfg.Images))
    return fail("配置项 images 须为 auto、cells、kitty、sixel 或 off，而不是 \"" + cfg.Images + "\"");
  if (cfg.ImageRows < 1 || cfg.ImageRows > kMaxImageRows)
    return fail("配置项 image_rows 须在 1 到 " + std::to_string(kMaxImageRows) + " 之间");
  return {};
}

void fillIns(Config& cfg) {
  const Config d = DefaultConfig();
  if (cfg.TimeoutSec == 0) cfg.TimeoutSec = d.TimeoutSec;
  if (cfg.PageParam.empty()) cfg.PageParam = d.PageParam;
  if (cfg.UserAgent.empty()) cfg.UserAgent = d.UserAgent;
  if (cfg.Endpoints.Featured.empty()) cfg.Endpoints.Featured = d.Endpoints.Featured;
  if (cfg.Endpoints.Footprints.empty()) cfg.Endpoints.Footprints = d.Endpoints.Footprints;
  if (cfg.Endpoints.Checkin.empty()) cfg.Endpoints.Checkin = d.Endpoints.Checkin;
  if (cfg.Endpoints.Search.empty()) cfg.Endpoints.Search = d.Endpoints.Search;
  // "/notify" was the messages path of older files; it is the send target, not the inbox.
  if (cfg.Endpoints.Messages.empty() || cfg.Endpoints.Messages == "/notify") cfg.Endpoints.Messages = d.Endpoints.Messages;
  if (cfg.Cookie.empty()) {
    const char* env = std::getenv("QUORVAN_COOKIE");
    cfg.Cookie = env ? env : "";
  }
}

// Escapes what the JSON text of a file that might be shown in a page must not carry raw:
// "<", ">", "&" and the two line separators that JavaScript treats as line ends. They occur
// only inside strings, so a plain replacement over the text is exact.
std::string escapeHTMLish(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && text.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      i += 2;
    } else if (c == '\xE2' && text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

LoadConfigResult LoadConfig(const std::string& path) {
  ReadResult file = readWholeFile(path);
  if (file.notFound) {
    // The first run: the environment's cookie goes into the file that is about to be made.
    LoadConfigResult first{DefaultConfig(), {}};
    if (const char* env = std::getenv("QUORVAN_COOKIE")) first.config.Cookie = env;
    return first;
  }
  if (!file.status) return LoadConfigResult{DefaultConfig(), file.status};
  return decodeConfig(file.data);
}

LoadConfigResult decodeConfig(std::string_view text) {
  LoadConfigResult r{DefaultConfig(), {}};
  auto doc = parseJSON<ordered_json>(text);
  if (!doc) {
    r.status = std::unexpected(doc.error());
    return r;
  }
  r.status = decodeObject(*doc, r.config, kConfigFields, "Config", &decodeEndpointsMember);
  if (r.status) r.status = headerSafe(r.config);
  if (r.status) r.status = pictureSettings(r.config);
  if (r.status) fillIns(r.config);
  return r;
}

std::string encodeConfig(const Config& cfg) {
  ordered_json doc = ordered_json::object();
  encodeMembers(cfg, kConfigFields, doc);
  ordered_json ep = ordered_json::object();
  encodeMembers(cfg.Endpoints, kEndpointFields, ep);
  doc["endpoints"] = std::move(ep);
  // Invalid UTF-8 in a value becomes U+FFFD rather than failing the save.
  return escapeHTMLish(doc.dump(2, ' ', false, ordered_json::error_handler_t::replace));
}

Status SaveConfig(const std::string& path, const Config& cfg) {
  const std::string dir = dirName(path);
  if (dir != ".") {
    if (auto st = makeDirs(dir, 0700); !st) return st;
  }
  return replaceFile(path, encodeConfig(cfg), 0600);
}

}  // namespace quorvan::startup
