// Fuzz target: every JSON decoder on the same text, as an answer that says it is JSON. Besides
// not crashing: whatever decodes is valid UTF-8 (so it can be shown and saved), records survive
// being written and read back, and nothing nested deeper than the limit is ever read.
#include <string>

#include "client/client.h"
#include "client/jsonapi.h"
#include "client/post_answer.h"
#include "client/user_pages.h"
#include "core/json_text.h"
#include "core/records_json.h"
#include "oracle.h"
#include "startup/config_file.h"
#include "targets.h"

namespace quorvan::fuzz {

namespace {

void validTopic(const core::Topic& t) {
  check(validUTF8(t.ID) && validUTF8(t.Title) && validUTF8(t.Author) && validUTF8(t.AuthorID) &&
            validUTF8(t.Category) && validUTF8(t.URL),
        "decoded topics are valid UTF-8");
}

void validPost(const core::Post& p) {
  check(validUTF8(p.ID) && validUTF8(p.Author) && validUTF8(p.Content) && validUTF8(p.URL), "decoded posts are valid UTF-8");
}

// A record written as JSON and read back is the same record.
template <class R>
void roundTrip(const R& r, Result<R> (*decode)(const nlohmann::json&)) {
  const std::string text = core::toJSON(r).dump();
  auto doc = core::parseJSON(text);
  check(doc.has_value(), "a written record parses");
  auto back = decode(*doc);
  check(back.has_value() && *back == r, "a written record reads back the same");
}

}  // namespace

int jsonDecoders(const std::uint8_t* data, std::size_t size) {
  const std::string body(text(data, size));
  const client::Answer answer{body, "application/json", ""};

  const core::JSONShape shape = core::jsonShape(body);
  auto parsed = core::parseJSON(body);
  // (The parser also takes a byte-order mark, which the validity test does not.)
  check(shape != core::JSONShape::valid || parsed.has_value(), "what the validity test takes parses");
  if (parsed) check(core::jsonDepth(body, core::kMaxJSONDepth) <= core::kMaxJSONDepth, "nothing too deep is parsed");

  if (auto topics = client::readTopicsAnswer(answer)) {
    for (const core::Topic& t : *topics) {
      validTopic(t);
      roundTrip(t, core::decodeTopic);
    }
  }
  if (auto page = client::readTopicAnswer("7", answer)) {
    validTopic(page->topic);
    for (const core::Post& p : page->posts) {
      validPost(p);
      check(p.TopicID == "7", "floors belong to the topic asked for");
    }
  }
  if (auto list = client::decodeListAnswer<core::Message>(answer, "messages", core::decodeMessage); list && *list)
    for (const core::Message& m : **list) roundTrip(m, core::decodeMessage);
  if (auto list = client::decodeListAnswer<core::Notification>(answer, "notifications", core::decodeNotification);
      list && *list)
    for (const core::Notification& n : **list) roundTrip(n, core::decodeNotification);
  if (auto list = client::decodeListAnswer<core::ActivityItem>(answer, "", core::decodeActivityItem); list && *list)
    for (const core::ActivityItem& a : **list) roundTrip(a, core::decodeActivityItem);

  for (auto form : {client::answerForm::plain, client::answerForm::newTopic, client::answerForm::message}) {
    if (auto read = client::readPostAnswer(answer, form); read && *read)
      check(validUTF8((*read)->message) && validUTF8((*read)->topicID), "post answers are valid UTF-8");
  }

  if (auto list = client::parseDiscussionsDoc(body))
    for (const core::Topic& t : *list) validTopic(t);
  if (auto page = client::parseDiscussionDoc(body)) {
    validTopic(page->topic);
    for (const core::Post& p : page->posts) validPost(p);
  }
  if (auto posts = client::parsePostsDoc(body, "7"))
    for (const core::Post& p : *posts) validPost(p);

  const startup::LoadConfigResult cfg = startup::decodeConfig(body);
  if (cfg.status) {
    check(headerSafe(cfg.config.UserAgent) && headerSafe(cfg.config.CSRFToken) && headerSafe(cfg.config.BaseURL),
          "a loaded configuration can go into headers");
    const startup::LoadConfigResult again = startup::decodeConfig(startup::encodeConfig(cfg.config));
    check(again.status && again.config == cfg.config, "a saved configuration loads back the same");
  }
  return 0;
}

}  // namespace quorvan::fuzz
