// Links of what the user is looking at: copying the selected one to the clipboard, and opening
// it in the browser.
#include "app/browser.h"
#include "app/state.h"

namespace quorvan::app {

std::string App::permalink(const std::string& topicID) const { return baseURL() + "/topic/" + topicID; }

std::string App::floorPermalink(const std::string& topicID, std::int64_t floor) const {
  if (floor < 1) return permalink(topicID);
  return permalink(topicID) + "?floor=" + std::to_string(floor);
}

std::string App::selectedLink() const {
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
  return link;
}

void App::copyPermalink(const Context&) {
  const std::string link = selectedLink();
  if (link.empty()) {
    setStatus("当前无可复制的链接");
    return;
  }
  if (auto copied = writeClipboard(link, clipboardTimeLimit); !copied) {
    // The error's own text would not help: the link itself is what the user needs.
    const bool late = copied.error().kind == ErrorKind::timedOut;
    setStatus("链接: " + link + (late ? "  (剪贴板工具超时，请手动复制)" : "  (无剪贴板工具，请手动复制)"));
    return;
  }
  setStatus("已复制链接到剪贴板: " + link);
}

void App::openInBrowser(const Context&) {
  const std::string link = selectedLink();
  if (link.empty()) {
    setStatus("当前无可打开的链接");
    return;
  }
  // A link of another scheme, or one that a browser would read as an option, stays here.
  if (!isWebLink(link)) {
    setStatus("只能在浏览器中打开 http/https 链接: " + link);
    return;
  }
  const BrowserCommand command = browserCommand(browser, link);
  const Status opened = command.terminal ? runTerminalBrowser(command, term.lend) : startDetachedBrowser(command);
  // A browser in the terminal drew its own screen: the next frame is drawn whole.
  if (command.terminal) redrawAll();
  if (!opened) {
    setStatus(opened.error().message);
    return;
  }
  setStatus("已在浏览器中打开: " + link);
}

}  // namespace quorvan::app
