// Private messages: reading them from the user's page and sending one through the site's form.
#include "client/demo_data.h"
#include "client/paths.h"
#include "client/post_answer.h"
#include "client/user_pages.h"
#include "core/utf8text.h"
#include "parse/readers.h"

namespace quorvan::client {

namespace {

// The search resumes behind the inserted text, so a replacement that itself contains the marker is
// not expanded again. The marker must not be empty, as that would match everywhere.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// An empty string passes too, so SendMessage checks for emptiness first.
bool asciiDigits(std::string_view s) {
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

}  // namespace

// Fills {uid} with the session's own uid, escaped as one path segment, and fails with kNoUID when
// there is none. An empty template gives way to the fallback. With uid 7, "/u/{uid}/n" becomes
// "/u/7/n".
Result<std::string> userEndpoint(const Client& c, const std::string& tmpl, const std::string& fallback) {
  std::string uid = c.authUID();
  if (uid.empty()) return fail(kNoUID);
  return replaceAll(tmpl.empty() ? fallback : tmpl, "{uid}", pathSegmentEscape(uid));
}

// Calls no takeTurn itself; Client::Messages has done so before it gets here.
Result<std::vector<Message>> messages(Client& c, const Context& ctx, const std::string& path) {
  auto page = c.request(ctx, "GET", path, "", "");
  if (!page) return std::unexpected(page.error());
  return listOrPage<Message>(*page, "messages", decodeMessage,
                             [](const parse::Page& html) { return parse::parsePrivateMessagesHTML(html); });
}

Result<std::vector<Message>> Client::Messages(const Context& ctx) {
  if (demo) return demoMessages();
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  // By default messages come from the notifications page; "/notify" is the send target, not a page.
  std::string tmpl = cfg.Endpoints.Messages;
  // When Notifications is empty as well, userEndpoint falls back to kUserPageFallback.
  if (tmpl.empty() || tmpl == "/notify") tmpl = cfg.Endpoints.Notifications;
  auto path = userEndpoint(*this, tmpl, kUserPageFallback);
  if (!path) return std::unexpected(path.error());
  return messages(*this, ctx, *path);
}

Result<std::string> Client::SendMessage(const Context& ctx, const std::string& uid, const std::string& quote,
                                        const std::string& content) {
  if (demo) return std::string(kDemoMessageSent);
  // Held in a local until the method returns, so fetching the token and posting the form share one
  // turn.
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  const std::string to(core::trimSpace(uid));
  if (to.empty()) return fail("缺少收件人 UID");
  if (!asciiDigits(to)) return fail("收件人 UID 只能包含数字");

  // Used twice: as the page to take a token from and, behind BaseURL(), as the Referer of the
  // post. It is therefore resolved even when a token is already at hand.
  auto notifyPath = userEndpoint(*this, cfg.Endpoints.Notifications, kUserPageFallback);
  if (!notifyPath) return std::unexpected(notifyPath.error());
  std::string token = csrfToken();
  if (token.empty()) {
    // When reading the notification page failed, that failure is the reason there is no token.
    auto fetched = fetchCSRF(ctx, *notifyPath);
    if (!fetched) return std::unexpected(fetched.error());
    token = *fetched;
  }
  if (token.empty()) return fail("缺少 CSRF token（cookie 中无 bbs_csrf，通知页也未找到 _csrf）");

  const std::string text(core::trimSpace(content));
  if (text.empty()) return fail("私信内容不能为空");
  // An empty quote is replaced by the trimmed text; one that is given goes out as it stands.
  auto form = multipartForm({{"_csrf", token}, {"quote", quote.empty() ? text : quote}, {"content", text}});
  if (!form) return std::unexpected(form.error());

  const std::string tmpl = cfg.Endpoints.SendMessage.empty() ? "/notify/{uid}" : cfg.Endpoints.SendMessage;
  // Here {uid} stands for the recipient, not the session's user: recipient 42 with the default
  // template gives "/notify/42".
  const std::string target = replaceAll(tmpl, "{uid}", pathSegmentEscape(to));
  auto answer = requestRef(ctx, "POST", target, form->contentType, form->body, BaseURL() + *notifyPath);
  if (!answer) return std::unexpected(answer.error());

  auto p = readPostAnswer(*answer, answerForm::message);
  if (!p) return std::unexpected(p.error());
  if (*p) {
    if ((*p)->ok == 0) return fail(refusalText(**p, "站点拒绝了私信"));
    std::string status = (*p)->message.empty() ? "私信已发送" : (*p)->message;
    if (!(*p)->tip.empty()) status += " · " + (*p)->tip;
    return status;
  }
  return std::string("私信已发送");
}

}  // namespace quorvan::client
