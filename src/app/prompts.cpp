// The compose flows: reply to the open topic, start a topic in a chosen forum, send a private
// message, jump to a floor. Each asks through the line editor, shows a progress text while the
// blocking call runs, and ends with a status text.
#include <string>

#include "app/state.h"
#include "core/decimal.h"
#include "core/utf8text.h"

namespace quorvan::app {

namespace {

const std::string kReplyTitle = "回复 (Enter 提交 · Esc 取消 · Ctrl+J 换行)";
const std::string kTopicTitleTitle = "标题 (Enter 提交 · Esc 取消)";
const std::string kTopicBodyTitle = "正文 (Enter 提交 · Esc 取消 · Ctrl+J 换行)";
const std::string kRecipientTitle = "收件人 UID (空取消，可从私信/用户页获得)";
const std::string kMessageTitle = "内容 (Enter 提交 · Esc 取消 · Ctrl+J 换行)";
const std::string kJumpTitle = "跳转楼层 (Enter 跳转 · Esc 取消)";

}  // namespace

void App::promptReply(const Context& ctx) {
  if (view != View::topic || topic.ID.empty()) {
    setStatus("请先打开一个主题");
    return;
  }
  std::string prefill;
  if (sel >= 0 && sel < static_cast<std::int64_t>(posts.size())) {
    const core::Post& p = posts[static_cast<std::size_t>(sel)];
    if (!p.Author.empty() && p.Author != "匿名") {
      const std::int64_t floor = p.Floor != 0 ? p.Floor : sel + 1;
      prefill = "@" + p.Author + " #" + std::to_string(floor) + " ";
    }
  }
  auto [text, ok] = editLinesPre(kReplyTitle, prefill, true);
  if (!ok || isBlank(text)) {
    setStatus(std::string(kCancelled));
    return;
  }
  setStatus("提交中…");
  render();
  {
    // A post that went through is reported even when the user stopped it too late.
    const Operation op = startOperation(ctx);
    if (auto sent = siteClient->Reply(op.ctx(), topic.ID, text); !sent) {
      setFailure(op, "回复失败: ", sent.error());
      return;
    }
  }
  setStatus("回复成功");
  reload(ctx);
  // The reload stored the new floors after its one drawing; the layout is brought up to date
  // before going to the bottom, so that the new last floor is on screen.
  layout();
  scrollBottom();
  sel = posts.empty() ? 0 : static_cast<std::int64_t>(posts.size()) - 1;
}

void App::promptNewTopic(const Context& ctx) {
  const auto forums = loadForums(ctx);
  if (!forums) return;
  auto [forum, chosen] = chooseForum(*forums, "发布到板块");
  if (!chosen) {
    setStatus(std::string(kCancelled));
    return;
  }
  auto [title, titleOK] = editLines(kTopicTitleTitle, false);
  if (!titleOK || title.empty()) {
    setStatus(std::string(kCancelled));
    return;
  }
  auto [body, bodyOK] = editLines(kTopicBodyTitle, true);
  if (!bodyOK || body.empty()) {
    setStatus(std::string(kCancelled));
    return;
  }
  setStatus("发帖中…");
  render();
  {
    const Operation op = startOperation(ctx);
    auto id = siteClient->NewTopic(op.ctx(), title, body, forum.ID);
    if (!id) {
      setFailure(op, "发帖失败: ", id.error());
      return;
    }
    setStatus(id->empty() ? std::string("发帖成功") : "发帖成功 · " + forum.Name + " · 主题 #" + *id);
  }
  loadTopics(ctx);
}

void App::promptMessage(const Context& ctx) {
  std::string recipient;
  std::string quote;
  if (view == View::messages && sel >= 0 && sel < static_cast<std::int64_t>(messages.size())) {
    const core::Message& m = messages[static_cast<std::size_t>(sel)];
    recipient = m.FromUID;
    quote = m.Quote.empty() ? m.Content : m.Quote;
  }
  auto [uid, uidOK] = editLinesPre(kRecipientTitle, recipient, false);
  if (!uidOK || uid.empty()) {
    setStatus(std::string(kCancelled));
    return;
  }
  auto [body, bodyOK] = editLines(kMessageTitle, true);
  if (!bodyOK || body.empty()) {
    setStatus(std::string(kCancelled));
    return;
  }
  setStatus("发送中…");
  render();
  const Operation op = startOperation(ctx);
  auto sent = siteClient->SendMessage(op.ctx(), uid, quote, body);
  if (!sent) {
    setFailure(op, "私信发送失败: ", sent.error());
    return;
  }
  setStatus(*sent);
}

void App::promptJumpFloor() {
  if (view != View::topic || posts.empty()) return;
  auto [text, ok] = editLines(kJumpTitle, false);
  if (!ok) {
    setStatus(std::string(kCancelled));
    return;
  }
  const auto floor = parseDecimal(trimSpace(text));
  if (!floor || *floor < 1) {
    setStatus("楼层无效");
    return;
  }
  sel = floorToIndex(posts, *floor);
  scrollToPost(sel);
  setStatus("已跳转到 " + std::to_string(*floor) + " 楼");
}

}  // namespace quorvan::app
