// The daily check-in: read the status first, post only when the page does not already say.
#include "client/client.h"
#include "client/demo_data.h"
#include "client/post_answer.h"
#include "parse/readers.h"

namespace quorvan::client {

Result<std::string> Client::Checkin(const Context& ctx) {
  if (demo) return std::string(kDemoCheckin);
  auto turn = takeTurn(ctx);
  if (!turn) return std::unexpected(turn.error());
  const std::string path = cfg.Endpoints.Checkin.empty() ? "/daily_checkin" : cfg.Endpoints.Checkin;

  if (auto page = request(ctx, "GET", path, "", "")) {
    if (auto st = parse::parseCheckinStatus(page->body); st.found) return st.phrase;
  }

  std::string token = csrfToken();
  if (token.empty()) {
    // When reading the home page failed, that failure is the reason there is no token.
    auto fetched = fetchCSRF(ctx, "/");
    if (!fetched) return std::unexpected(fetched.error());
    token = *fetched;
  }
  if (token.empty()) return fail("缺少 CSRF token（cookie 中无 bbs_csrf）");

  auto form = multipartForm({{"source", "sidebar"}, {"_csrf", token}});
  if (!form) return std::unexpected(form.error());
  auto answer = requestRef(ctx, "POST", path, form->contentType, form->body, BaseURL() + "/");
  if (!answer) return std::unexpected(answer.error());

  auto p = readPostAnswer(*answer, answerForm::plain);
  if (!p) return std::unexpected(p.error());
  if (*p) {
    if ((*p)->ok == 0) return fail(refusalText(**p, "站点拒绝了签到"));
    if (!(*p)->message.empty()) return (*p)->message;
  }
  if (auto st = parse::parseCheckinStatus(answer->body); st.found) return st.phrase;
  return std::string("签到成功");
}

}  // namespace quorvan::client
