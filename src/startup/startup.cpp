#include "startup/startup.h"

#include <cerrno>
#include <sys/stat.h>

#include "startup/config_file.h"

namespace quorvan::startup {

namespace {

// Only a plain "no such file" means a first run; anything else (a permission error, say)
// counts as an existing file that must not be overwritten with defaults.
bool missing(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Length of the white-space character at the start of s, 0 if there is none. White space is
// Unicode's: ASCII blanks, NEL, NO-BREAK SPACE and the space separators.
std::size_t spaceAt(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  static constexpr std::string_view wide[] = {
      "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
      "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (auto w : wide) {
    if (s.starts_with(w)) return w.size();
  }
  // U+2000 .. U+200A
  if (s.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80 &&
      static_cast<unsigned char>(s[2]) >= 0x80 && static_cast<unsigned char>(s[2]) <= 0x8A)
    return 3;
  return 0;
}

// Length of the white-space character that ends s, 0 if there is none.
std::size_t spaceBefore(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (spaceAt(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

std::string_view trimSpace(std::string_view s) {
  while (std::size_t n = spaceAt(s)) s.remove_prefix(n);
  while (std::size_t n = spaceBefore(s)) s.remove_suffix(n);
  return s;
}

}  // namespace

FlagSet declareOptions(std::string program, std::string defaultConfigPath) {
  FlagSet set{std::move(program), {}};
  addTextFlag(set, "config", std::move(defaultConfigPath), "配置文件路径");
  addTextFlag(set, "cookie", "", "覆盖配置中的 Cookie，例如 cf_clearance=...; session=...");
  addSwitchFlag(set, "demo", "使用本地演示数据，不访问站点");
  addSwitchFlag(set, "api", "使用 Flarum JSON:API 而非 HTML 解析");
  addSwitchFlag(set, "version", "显示版本号并退出");
  return set;
}

Options optionsFrom(const FlagSet& set) {
  return Options{flagText(set, "config"), flagText(set, "cookie"), flagOn(set, "demo"), flagOn(set, "api")};
}

Result<client::Config> prepareConfig(const Options& opts) {
  auto loaded = LoadConfig(opts.config);
  if (!loaded.status) return std::unexpected(loaded.status.error());
  client::Config cfg = std::move(loaded.config);

  if (missing(opts.config)) {
    if (auto st = SaveConfig(opts.config, cfg); !st) return std::unexpected(wrap("创建配置失败: ", st.error()));
  }
  if (!opts.cookie.empty()) {
    cfg.Cookie = opts.cookie;
    if (auto st = SaveConfig(opts.config, cfg); !st)
      return std::unexpected(wrap("保存 --cookie 到配置失败: ", st.error()));
  }
  // For this run only; it reaches the file with the next save of changed cookies.
  if (opts.api) cfg.APIMode = true;
  return cfg;
}

std::string fatalLine(const Error& e) { return "quorvan: " + std::string(trimSpace(e.message)) + "\n"; }

}  // namespace quorvan::startup
