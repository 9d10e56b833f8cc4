/*
 * Words a refusal for the actions that need the site; other actions yield nullopt.
 */
#include "app/offline.h"

#include <string_view>

namespace quorvan::app {

std::optional<std::string> offlineRefusal(KeyAction action, bool retriesSite) {
  std::string_view what;
  switch (action) {
    case KeyAction::checkin: what = "签到"; break;
    case KeyAction::forumFilter: what = "选择板块"; break;
    case KeyAction::reload: what = "刷新"; break;
    default: return std::nullopt;
  }
  // With retriesSite set, reload and forumFilter pass and only checkin is refused.
  if (retriesSite && action != KeyAction::checkin) return std::nullopt;
  return "离线模式: " + std::string(what) + "需要连接站点";
}

}  // namespace quorvan::app
