// Replies and new topics through the site's own forms.
#include "client/client.h"
#include "client/paths.h"
#include "client/post_answer.h"
#include "parse/readers.h"

namespace quorvan::client {

namespace {

constexpr const char* kDefaultReplyPath = "/reply_edit";
constexpr const char* kDefaultNewTopicPath = "/topic_edit";

// The form's own name for the title, if it has one of the usual ones.
std::string titleKey(const parse::replyForm& form) {
  for (const char* k : {"title", "subject", "topic_title"})
    if (form.fields.contains(k)) return k;
  return "title";
}

}  // namespace

Status Client::Reply(const Context& ctx, const std::string& topicID, const std::string& content) {
  if (demo) return {};
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  if (cfg.APIMode) return apiReply(ctx, topicID, content);

  // The token of the page being answered is the one the site expects with this form.
  const std::string topicPath = endpoint(cfg.Endpoints.Topic, topicID);
  const auto fetched = fetchCSRF(ctx, topicPath);
  std::string token = fetched ? *fetched : std::string();
  if (token.empty()) token = csrfToken();
  if (token.empty()) {
    // When reading the topic page failed, that failure is the reason there is no token.
    if (!fetched) return std::unexpected(fetched.error());
    return fail("缺少 CSRF token（cookie 中无 bbs_csrf，主题页也未找到 _csrf）");
  }

  auto form = multipartForm({{"_csrf", token}, {"topic_id", topicID}, {"body", content}});
  if (!form) return std::unexpected(form.error());
  const std::string target = cfg.Endpoints.Reply.empty() ? kDefaultReplyPath : cfg.Endpoints.Reply;
  auto answer = requestRef(ctx, "POST", target, form->contentType, form->body, BaseURL() + topicPath);
  if (!answer) return std::unexpected(answer.error());

  auto p = readPostAnswer(*answer, answerForm::plain);
  if (!p) return std::unexpected(p.error());
  if (*p && (*p)->ok == 0) return fail(refusalText(**p, "站点拒绝了回复"));
  // A JSON answer that does not decode still counts as taken; an ordinary page (not the login
  // page) says nothing of the reply, and the caller keeps the text.
  if (!*p && !isJSONAnswer(*answer)) return std::unexpected(Error{std::string(kReplyUnconfirmed), ErrorKind::unconfirmed});
  return {};
}

Result<std::string> Client::NewTopic(const Context& ctx, const std::string& title, const std::string& content,
                                     const std::string& forumID) {
  if (demo) return std::string();
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  if (cfg.APIMode) return fail("发帖暂不支持 JSON:API 模式，请关闭 api_mode");

  const std::string pagePath = cfg.Endpoints.NewTopic.empty() ? kDefaultNewTopicPath : cfg.Endpoints.NewTopic;
  auto page = request(ctx, "GET", pagePath, "", "");
  if (!page) return std::unexpected(page.error());
  auto html = readPage(*page);
  if (!html) return std::unexpected(html.error());

  std::string token = parse::extractCSRFInput(**html);
  if (token.empty()) token = csrfToken();
  if (token.empty()) return fail("缺少 CSRF token（cookie 中无 bbs_csrf，发帖页也未找到 _csrf）");
  csrf = token;

  auto form = parse::parseReplyForm(**html);  // without a usable form the defaults below serve
  std::map<std::string, std::string> fields;
  if (form) fields = form->fields;
  fields["_csrf"] = token;
  fields[form ? titleKey(*form) : "title"] = title;
  fields[form ? form->contentField : "body"] = content;
  if (!forumID.empty()) {
    fields["forum_id"] = forumID;
    fields["forum"] = forumID;
  }
  auto body = multipartForm(fields);
  if (!body) return std::unexpected(body.error());

  // The action is a link of that page: resolved against where the page came from, and only
  // ever posted (with the token) to the site itself.
  std::string target = pagePath;
  if (form) {
    auto path = sitePathOf(BaseURL(), page->url.empty() ? BaseURL() + pagePath : page->url, form->action);
    if (!path) return std::unexpected(path.error());
    target = std::move(*path);
  }
  auto answer = requestRef(ctx, "POST", target, body->contentType, body->body, BaseURL() + pagePath);
  if (!answer) return std::unexpected(answer.error());

  auto p = readPostAnswer(*answer, answerForm::newTopic);
  if (!p) return std::unexpected(p.error());
  if (*p) {
    if ((*p)->ok == 0) return fail(refusalText(**p, "站点拒绝了发帖"));
    return (*p)->topicID;
  }
  auto answerHTML = readPage(*answer);
  if (!answerHTML) return std::unexpected(answerHTML.error());
  return parse::extractTopicID(**answerHTML);
}

}  // namespace quorvan::client
