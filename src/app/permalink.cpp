// Links of what the user is looking at, and copying the selected one to the clipboard.
#include "app/state.h"

namespace quorvan::app {

std::string App::permalink(const std::string& topicID) const { return baseURL() + "/topic/" + topicID; }

std::string App::floorPermalink(const std::string& topicID, std::int64_t floor) const {
  if (floor < 1) return permalink(topicID);
  return permalink(topicID) + "?floor=" + std::to_string(floor);
}

void App::copyPermalink(const Context&) {
  std::string link;
  if (view == View::topic) {
    if (!topic.ID.empty()) {
      link = permalink(topic.ID);
      if (sel >= 0 && sel < static_cast<std::int64_t>(posts.size())) {
        const std::int64_t floor = posts[static_cast<std::size_t>(sel)].Floor;
        link = floorPermalink(topic.ID, floor != 0 ? floor : sel + 1);
      }
    }
  } else if (view == View::topics) {
    if (sel >= 0 && sel < static_cast<std::int64_t>(topics.size()))
      link = permalink(topics[static_cast<std::size_t>(sel)].ID);
  } else if (view == View::activity) {
    if (sel >= 0 && sel < static_cast<std::int64_t>(activity.size()))
      link = absoluteURL(activity[static_cast<std::size_t>(sel)].URL);
  }
  if (link.empty()) {
    setStatus("当前无可复制的链接");
    return;
  }
  if (auto copied = writeClipboard(link, clipboardTimeLimit); !copied) {
    // The error's own text would not help: the link itself is what the user needs.
    const bool late = copied.error().message == kClipboardTimedOut;
    setStatus("链接: " + link + (late ? "  (剪贴板工具超时，请手动复制)" : "  (无剪贴板工具，请手动复制)"));
    return;
  }
  setStatus("已复制链接到剪贴板: " + link);
}

}  // namespace quorvan::app
