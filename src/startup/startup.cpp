#include "startup/startup.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include "core/utf8text.h"
#include "startup/config_file.h"

namespace quorvan::startup {

namespace {

// Only a plain "no such file" means a first run; anything else (a permission error, say)
// counts as an existing file that must not be overwritten with defaults.
bool missing(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

FlagSet declareOptions(std::string program, std::string defaultConfigPath) {
  FlagSet set{std::move(program), {}};
  addTextFlag(set, "config", std::move(defaultConfigPath), "配置文件路径");
  addTextFlag(set, "cookie", "", "覆盖配置中的 Cookie，例如 cf_clearance=...; session=...");
  addSwitchFlag(set, "demo", "使用本地演示数据，不访问站点");
  addSwitchFlag(set, "api", "使用 Flarum JSON:API 而非 HTML 解析");
  addSwitchFlag(set, "offline", "离线模式：只读取本地存储，不访问站点");
  addSwitchFlag(set, "version", "显示版本号并退出");
  return set;
}

Options optionsFrom(const FlagSet& set) {
  return Options{flagText(set, "config"), flagText(set, "cookie"), flagOn(set, "demo"), flagOn(set, "api"),
                 flagOn(set, "offline")};
}

bool asksFirstRun(const Options& opts, bool fileMissing, const char* cookieVariable) {
  const bool cookieFromEnvironment = cookieVariable != nullptr && *cookieVariable != '\0';
  return fileMissing && opts.cookie.empty() && !cookieFromEnvironment && !opts.demo;
}

Result<client::Config> prepareConfig(const Options& opts, const FirstRunAsk& ask) {
  auto loaded = LoadConfig(opts.config);
  if (!loaded.status) return std::unexpected(loaded.status.error());
  client::Config cfg = std::move(loaded.config);

  if (missing(opts.config)) {
    if (ask && asksFirstRun(opts, true, std::getenv("QUORVAN_COOKIE"))) {
      auto answers = ask(cfg.BaseURL);
      if (!answers) return std::unexpected(answers.error());
      if (*answers) {
        cfg.BaseURL = (*answers)->baseURL;
        cfg.Cookie = (*answers)->cookie;
      }
    }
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
