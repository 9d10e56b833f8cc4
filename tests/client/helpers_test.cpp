// The small shared helpers of the operations: path templates, query escaping, multipart forms
// and the JSON-answer test.
#include <gtest/gtest.h>

#include <regex>

#include "client/client.h"

namespace quorvan::client {
namespace {

// The id is escaped so that it stays within its path segment: in "12 3/4" the space becomes %20
// and the slash %2F, and "?" or "#" cannot start a query or fragment. An empty id leaves the slash
// at the end, and a template without a placeholder ignores the id.
TEST(Endpoint, FillsEveryPlaceholderAsOneSegment) {
  struct Case {
    std::string tmpl, id, want;
  };
  std::vector<Case> cases = {
      {"/topic/{id}", "12 3/4", "/topic/12%203%2F4"},
      {"/topic/{id}", "", "/topic/"},
      {"/t/{id}/{id}?x={id}", "7", "/t/7/7?x=7"},
      {"/topic/{id}", "a-_.~$&+:=@b", "/topic/a-_.~$&+:=@b"},
      {"/topic/{id}", "?#%\"", "/topic/%3F%23%25%22"},
      {"/topic/{id}", "中", "/topic/%E4%B8%AD"},
      {"/plain", "9", "/plain"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.tmpl + " / " + k.id);
    EXPECT_EQ(endpoint(k.tmpl, k.id), k.want);
  }
}

TEST(QueryEscape, Cases) {
  struct Case {
    std::string in, want;
  };
  // Unlike endpoint, a space becomes "+", so a real plus has to become %2B to stay distinct. "&"
  // and "=" are escaped too, or they would split the value. "页" gives its three UTF-8 bytes.
  std::vector<Case> cases = {
      {"page no", "page+no"}, {"a-_.~Z9", "a-_.~Z9"}, {"a&b=c", "a%26b%3Dc"}, {"页", "%E9%A1%B5"}, {"+/", "%2B%2F"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.in);
    EXPECT_EQ(queryEscape(k.in), k.want);
  }
}

TEST(MultipartForm, BoundaryPartsAndClosing) {
  auto r = multipartForm({{"_csrf", "tok"}, {"body", "第一行\r\n第二行"}, {"we\"ird\\", ""}});
  ASSERT_TRUE(r.has_value());
  std::smatch m;
  // The boundary is random, so it is captured here, as 60 lowercase hex digits, and the expected
  // body is built around it.
  ASSERT_TRUE(std::regex_match(r->contentType, m, std::regex("multipart/form-data; boundary=([0-9a-f]{60})")));
  const std::string b = m[1];
  // Quote and backslash in a name get a backslash before them, while line breaks in a value pass
  // through unchanged. The empty value still has its blank line.
  std::string want = "--" + b + "\r\nContent-Disposition: form-data; name=\"_csrf\"\r\n\r\ntok\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"body\"\r\n\r\n第一行\r\n第二行\r\n--" + b +
                     "\r\nContent-Disposition: form-data; name=\"we\\\"ird\\\\\"\r\n\r\n\r\n--" + b + "--\r\n";
  EXPECT_EQ(r->body, want);

  auto other = multipartForm({});
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(other->contentType, r->contentType);  // a fresh random boundary each time
  // A form without fields is only the closing delimiter.
  EXPECT_EQ(other->body, "--" + other->contentType.substr(other->contentType.find('=') + 1) + "--\r\n");
}

TEST(IsJSONAnswer, ContentTypeOrValidBody) {
  struct Case {
    std::string contentType, body;
    bool want;
  };
  // A JSON content type is enough even when the body is not JSON, and its match is case-sensitive,
  // as "application/JSON" shows. Otherwise the whole body has to parse, so the cut-off object and
  // the empty body fail.
  std::vector<Case> cases = {
      {"application/json; charset=utf-8", "<html>", true},
      {"application/vnd.api+json", "", true},
      {"text/html", "{\"a\":1}", true},
      {"text/html", " [1, 2] ", true},
      {"", "\"text\"", true},
      {"text/html", "<html></html>", false},
      {"application/JSON", "<html>", false},
      {"text/plain", "", false},
      {"text/plain", "{\"a\":", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.contentType + " / " + k.body);
    EXPECT_EQ(isJSONAnswer(Answer{k.body, k.contentType, ""}), k.want);
  }
}

}  // namespace
}  // namespace quorvan::client
