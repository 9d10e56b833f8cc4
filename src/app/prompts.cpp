// The compose flows: reply to the open topic, start a topic in a chosen forum, send a private
// message, jump to a floor. Each asks through the line editor, shows a progress text while the
// blocking call runs, and ends with a status text. What was typed for a post is kept as the
// target's draft until the post succeeds (app/drafts.h), and the editor opens on it.
#include <string>

#include "app/concat.h"
#include "app/editor.h"
#include "app/state.h"
#include "core/decimal.h"
#include "core/utf8text.h"

namespace quorvan::app {

namespace {

using store::Draft;
using store::DraftKind;

const std::string kReplyTitle = "回复 (Enter 提交 · Esc 取消 · Ctrl+J 换行)";
const std::string kTopicTitleTitle = "标题 (Enter 提交 · Esc 取消)";
const std::string kTopicBodyTitle = "正文 (Enter 提交 · Esc 取消 · Ctrl+J 换行)";
const std::string kRecipientTitle = "收件人 UID (空取消，可从私信/用户页获得)";
const std::string kMessageTitle = "内容 (Enter 提交 · Esc 取消 · Ctrl+J 换行)";
const std::string kJumpTitle = "跳转楼层 (Enter 跳转 · Esc 取消)";

// A post stopped after its request went out may have reached the site: saying "已取消" would
// invite the user to post it twice. These say so, and how to look.
constexpr std::string_view kReplyMayHavePosted = "已停止等待：回复可能已提交，按 r 刷新查看";
constexpr std::string_view kTopicMayHavePosted = "已停止等待：主题可能已发布，请刷新列表查看";
constexpr std::string_view kMessageMayHaveSent = "已停止等待：私信可能已发送，按 m 查看私信";

// The same when the post went out and its answer never came (the connection closed, the time
// ran out): the site may have taken it, so it is no failure to be sent again.
struct MayHaveGone {
  std::string_view stopped;  // the user stopped the wait
  std::string_view unanswered;
};
constexpr MayHaveGone kReplyMayHaveGone{kReplyMayHavePosted, "未收到站点应答：回复可能已提交，按 r 刷新查看"};
constexpr MayHaveGone kTopicMayHaveGone{kTopicMayHavePosted, "未收到站点应答：主题可能已发布，请刷新列表查看"};
constexpr MayHaveGone kMessageMayHaveGone{kMessageMayHaveSent, "未收到站点应答：私信可能已发送，按 m 查看私信"};

// A reply that the site answered with an ordinary page: it may not have been taken.
constexpr std::string_view kReplyUnconfirmedStatus = "站点未确认回复，草稿已保留，按 r 刷新查看";

// The status after the editor closed without a post: left with Esc on a draft that holds text,
// it says whether the draft was kept.
std::string cancelledStatus(const App& a, bool submitted, const Draft& d, DraftWrite kept) {
  if (submitted || !hasDraftText(d)) return std::string(kCancelled);
  if (kept == DraftWrite::refused && a.drafts.lastRefusal())
    return std::string(kCancelled) + "，" + draftNotKeptText(*a.drafts.lastRefusal());
  return std::string(kCancelled) + "，草稿已保留";
}

// Offline nothing is sent: what was written stays as its target's draft, to be sent with the
// same key once the site can be reached.
std::string offlineDraftStatus(const App& a, DraftWrite kept, std::string_view key) {
  if (kept == DraftWrite::refused && a.drafts.lastRefusal())
    return "离线：" + draftNotKeptText(*a.drafts.lastRefusal());
  return concat({"离线：已存为草稿，连接站点后按 ", key, " 发送"});
}

// The status after a failed post: a stop before the post went out is a real cancel.
void setPostFailure(App& a, const Operation& op, std::string_view prefix, const Error& e, const MayHaveGone& texts) {
  if (op.stopped() && op.postStarted()) {
    a.setStatus(std::string(texts.stopped));
    return;
  }
  if (!op.stopped() && e.kind == ErrorKind::unanswered) {
    a.setStatus(std::string(texts.unanswered));
    return;
  }
  a.setFailure(op, prefix, e);
}

}  // namespace

void App::promptReply(const Context& ctx) {
  if (view != View::topic || topic.ID.empty()) {
    setStatus("请先打开一个主题");
    return;
  }
  const std::string topicID = topic.ID;
  std::string prefill;
  if (auto draft = findDraft(DraftKind::reply, topicID)) {
    prefill = draft->body;  // the mention, if any, is already in it
  } else if (sel >= 0 && sel < static_cast<std::int64_t>(posts.size())) {
    const core::Post& p = posts[static_cast<std::size_t>(sel)];
    if (!p.Author.empty() && p.Author != "匿名") {
      const std::int64_t floor = p.Floor != 0 ? p.Floor : sel + 1;
      prefill = "@" + p.Author + " #" + std::to_string(floor) + " ";
    }
  }
  auto [text, ok] = editText(kReplyTitle, toRunes(prefill), true);
  const Draft draft = draftOf(DraftKind::reply, topicID, text);
  const DraftWrite kept = keepDraft(draft);
  if (!ok || isBlank(text)) {
    setStatus(cancelledStatus(*this, ok, draft, kept));
    return;
  }
  if (local.offline) {
    setStatus(offlineDraftStatus(*this, kept, "a"));
    return;
  }
  setStatus("提交中…");
  render();
  {
    // A post that went through is reported even when the user stopped it too late.
    const Operation op = startOperation(ctx);
    if (auto sent = siteClient->Reply(op.ctx(), topicID, text); !sent) {
      if (sent.error().kind == ErrorKind::unconfirmed) {
        setStatus(std::string(kReplyUnconfirmedStatus));  // the draft stays
        return;
      }
      setPostFailure(*this, op, "回复失败: ", sent.error(), kReplyMayHaveGone);
      return;
    }
  }
  clearDraft(DraftKind::reply, topicID);
  setStatus("回复成功");
  reload(ctx);
  // The reload stored the new floors after its one drawing; the layout is brought up to date
  // before going to the bottom, so that the new last floor is on screen.
  layout();
  scrollBottom();
  sel = posts.empty() ? 0 : static_cast<std::int64_t>(posts.size()) - 1;
}

void App::promptNewTopic(const Context& ctx) {
  // The draft's forum is highlighted first; its title and body fill the editors. Offline the
  // forum list cannot be read: the draft keeps the forum it had, and the forum is chosen when
  // it is sent.
  Draft draft = findDraft(DraftKind::topic, "").value_or(draftOf(DraftKind::topic, ""));
  core::Forum forum;
  if (!local.offline) {
    const auto forums = loadForums(ctx);
    if (!forums) return;
    auto [picked, chosen] = chooseForum(withDraftForum(*forums, draft.forumID), "发布到板块");
    if (!chosen) {
      setStatus(std::string(kCancelled));
      return;
    }
    forum = std::move(picked);
    draft.forumID = forum.ID;
    draft.forumName = forum.Name;
  }
  auto [title, titleOK] = editText(kTopicTitleTitle, toRunes(draft.title), false);
  draft.title = title;
  if (const DraftWrite kept = keepDraft(draft); !titleOK || title.empty()) {
    setStatus(cancelledStatus(*this, titleOK, draft, kept));
    return;
  }
  auto [body, bodyOK] = editText(kTopicBodyTitle, toRunes(draft.body), true);
  draft.body = body;
  const DraftWrite kept = keepDraft(draft);
  if (!bodyOK || body.empty()) {
    setStatus(cancelledStatus(*this, bodyOK, draft, kept));
    return;
  }
  if (local.offline) {
    setStatus(offlineDraftStatus(*this, kept, "t"));
    return;
  }
  setStatus("发帖中…");
  render();
  {
    const Operation op = startOperation(ctx);
    auto id = siteClient->NewTopic(op.ctx(), title, body, forum.ID);
    if (!id) {
      setPostFailure(*this, op, "发帖失败: ", id.error(), kTopicMayHaveGone);
      return;
    }
    clearDraft(DraftKind::topic, "");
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
  // The draft belongs to the recipient as the client reads the field: without surrounding space.
  const std::string to(trimSpace(uid));
  const auto draft = findDraft(DraftKind::message, to);
  auto [body, bodyOK] = editText(kMessageTitle, toRunes(draft ? draft->body : ""), true);
  const Draft typed = draftOf(DraftKind::message, to, body);
  const DraftWrite kept = keepDraft(typed);
  if (!bodyOK || body.empty()) {
    setStatus(cancelledStatus(*this, bodyOK, typed, kept));
    return;
  }
  if (local.offline) {
    setStatus(offlineDraftStatus(*this, kept, "s"));
    return;
  }
  setStatus("发送中…");
  render();
  const Operation op = startOperation(ctx);
  auto sent = siteClient->SendMessage(op.ctx(), uid, quote, body);
  if (!sent) {
    setPostFailure(*this, op, "私信发送失败: ", sent.error(), kMessageMayHaveGone);
    return;
  }
  clearDraft(DraftKind::message, to);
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
