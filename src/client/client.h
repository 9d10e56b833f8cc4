#pragma once
// The site session and its operation set. Every operation takes the request context first and
// returns its result or an Error; a demo client answers from built-in data without any request.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/config.h"
#include "client/picture_fetch.h"
#include "core/context.h"
#include "core/error.h"
#include "core/records.h"
#include "parse/page.h"

namespace quorvan::client {

// A cookie as an answer set it (Set-Cookie) or as a header names it (Cookie).
struct Cookie {
  std::string name;
  std::string value;
  std::optional<std::int64_t> maxAge;  // as sent; absent when the answer gave none
  std::optional<Time> expires;         // as sent; absent when the answer gave none
  std::string domain;
  std::string path;
  bool secure = false;
  bool httpOnly = false;
};

// An HTTP answer read by requestRef.
struct Answer {
  std::string body;
  std::string contentType;
  std::string url;  // where the answer came from, after redirects
  // What may end the reading of the body as a page: the request's context (the user's stop
  // keys) and a time limit. The page is read once, by its first reader (readPage).
  parse::ParseBudget budget{};
  mutable std::shared_ptr<const Result<parse::Page>> page{};
};

// Posts of a topic fetched by id: those the answer held, in the order asked for and completed as
// a topic read completes its floors, and how many of the ids asked for it left out.
struct PostBatch {
  std::vector<Post> posts;
  std::int64_t missing = 0;
};
// The posts asked for in one request: a screen's worth and more.
inline constexpr std::size_t kPostBatch = 20;

using CookieStore = std::function<Status(const std::string& header)>;

class HttpSession;  // the HTTP client with its cookie jar (libcurl behind it)

class Client {
 public:
  Client(Config cfg, bool demo);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // ---- operation set ----
  Result<std::vector<core::Topic>> Topics(const Context& ctx, std::int64_t page);
  Result<std::vector<core::Topic>> FeaturedTopics(const Context& ctx, std::int64_t page);
  Result<std::vector<core::Topic>> Footprints(const Context& ctx, std::int64_t page);
  Result<std::vector<core::Topic>> ForumTopics(const Context& ctx, const std::string& forumID, std::int64_t page);
  // The site's results for words, page from 1: the search endpoint's list page with the words
  // as q (read as a topic list), or in API mode the discussions that filter[q] finds.
  Result<std::vector<core::Topic>> Search(const Context& ctx, const std::string& words, std::int64_t page);
  // In API mode the topic comes with its first floors and one batch of those it named but did
  // not send (nextPostBatch); the rest are left in `more` for MorePosts. near: the floors the
  // topic may open at, by preference; the batch is the one from the first of them still to
  // fetch (by the floors' places), so that the first screen has its floors.
  Result<TopicPage> Topic(const Context& ctx, const std::string& id, const std::vector<std::int64_t>& near = {});
  // Posts of the topic topicID by id (at most kPostBatch of them), from the JSON:API's posts
  // endpoint: the floors a topic named in API mode but did not send along.
  Result<PostBatch> MorePosts(const Context& ctx, const std::string& topicID, const std::vector<PostRef>& refs);
  Status Reply(const Context& ctx, const std::string& topicID, const std::string& content);
  Result<std::string> NewTopic(const Context& ctx, const std::string& title, const std::string& content,
                               const std::string& forumID);
  Result<std::vector<Forum>> Forums(const Context& ctx);
  Result<std::string> Checkin(const Context& ctx);
  Result<std::vector<Message>> Messages(const Context& ctx);
  Result<std::string> SendMessage(const Context& ctx, const std::string& uid, const std::string& quote,
                                  const std::string& content);
  Result<std::vector<Notification>> Notifications(const Context& ctx);
  Result<std::vector<ActivityItem>> UserActivity(const Context& ctx, const std::string& tab);
  // A post's picture (client/picture_fetch.h): a GET of an absolute address that
  // checkPictureURL lets through, with the site's origin as the Referer and the site's cookies
  // only for the site's own host. Nothing it sets is saved. A demo client fetches nothing.
  Result<PictureAnswer> Picture(const Context& ctx, const std::string& url);
  std::string BaseURL() const;

  void SetCookieStore(CookieStore store);
  bool isDemo() const { return demo; }

  // ---- one operation at a time ----
  // Every operation of the set holds the session's turn while it runs (after the demo's
  // answer, which touches nothing shared), so that operations started on different threads
  // (the run loop's and the background worker's) never interleave their requests, cookie
  // merges and tokens. The turn is taken again freely by the thread that holds it (an
  // operation that calls another). Waiting for it honours the context: it is asked every
  // kTurnSlice, stop keys included, and a stopped or expired context ends the wait with the
  // error a stopped or expired request gives.
  static constexpr std::chrono::milliseconds kTurnSlice{20};
  using Turn = std::unique_lock<std::recursive_timed_mutex>;
  Result<Turn> takeTurn(const Context& ctx);

  // ---- session internals (used by the operations and their tests) ----
  Result<Answer> requestRef(const Context& ctx, const std::string& method, const std::string& path,
                            const std::string& contentType, const std::string& body, const std::string& referer);
  Result<Answer> request(const Context& ctx, const std::string& method, const std::string& path,
                         const std::string& contentType, const std::string& body) {
    return requestRef(ctx, method, path, contentType, body, "");
  }

  // Topic lists and topic reading: the one list function behind the four list operations,
  // the HTML/JSON page readings that API mode replaces, and the JSON:API reads.
  Result<std::vector<core::Topic>> topicsPath(const Context& ctx, const std::string& path, std::int64_t page);
  Result<std::vector<core::Topic>> topicsPage(const Context& ctx, const std::string& path, std::int64_t page);
  Result<TopicPage> topicPage(const Context& ctx, const std::string& id);
  Result<std::vector<core::Topic>> apiTopics(const Context& ctx, std::int64_t page);
  Result<std::vector<core::Topic>> apiSearch(const Context& ctx, const std::string& words, std::int64_t page);
  Result<TopicPage> apiTopic(const Context& ctx, const std::string& id);
  Status apiReply(const Context& ctx, const std::string& topicID, const std::string& content);
  // The next batch of page.more fetched and put among page.posts; a batch that fails counts its
  // floors in page.failedFloors. Only a stop is the error. near as for Topic: the batch begins
  // at the first of them that is still to fetch, and what comes before it goes last.
  Status nextPostBatch(const Context& ctx, TopicPage& page, const std::vector<std::int64_t>& near = {});

  std::string cookieHeader() const;
  void updateCookies(const std::vector<Cookie>& set);
  // Sets one entry of the cookie map, keeping at most CookieJar::kMaxCookies besides the
  // configured ones, which are never dropped (the site's newest name gives way); false when the
  // map is as it was.
  bool keepCookie(const std::string& name, const std::string& value);
  std::string cookieValue(const std::string& name) const;
  std::string authUID() const;
  std::string csrfToken() const;
  // The token of a site page (empty when the page has none), or the error of reading it.
  Result<std::string> fetchCSRF(const Context& ctx, const std::string& path);
  void ensureCSRF(const Context& ctx);
  // The processor time that parsing one answer as a page may take, whatever its size (a
  // legitimate page as large as the body limit takes half of it here); zero for no limit.
  std::chrono::milliseconds pageTime{1000};

  // Fields, in the session's order.
  Config cfg;
  std::unique_ptr<HttpSession> http;
  bool demo = false;
  std::string csrf;
  std::map<std::string, std::string> cookies;
  std::vector<std::string> cookieOrder;  // the names of cookies, oldest first
  std::set<std::string> configuredCookies;  // the names of the configured header's cookies
  CookieStore cookieStore;
  std::recursive_timed_mutex turnLock;  // held by the operation that runs (takeTurn)
};

std::unique_ptr<Client> New(Config cfg);
std::unique_ptr<Client> NewDemo(Config cfg);

// ---- shared helpers of the operations ----
// Template with every "{id}" replaced by id in path-segment escaping.
std::string endpoint(const std::string& tmpl, const std::string& id);
// Query-value escaping: letters, digits, - _ . ~ stay; space becomes "+"; the rest %XX.
std::string queryEscape(std::string_view s);
struct MultipartBody {
  std::string body;
  std::string contentType;
};
Result<MultipartBody> multipartForm(const std::map<std::string, std::string>& fields);
// The JSON-answer test: Content-Type contains "json", or the whole body is valid JSON (a body
// nested too deeply to be read counts as JSON, so that the operation reports it).
bool isJSONAnswer(const Answer& a);
// The answer's document when it passes the JSON-answer test and parses; nothing when it does
// not (the operation then reads it as a page, or as its rules say); the error when it nests
// deeper or holds more values than any real answer, or when the answer's context was stopped
// while it was read.
Result<std::optional<nlohmann::json>> answerJSON(const Answer& a);

// Whether the answer's context was stopped (its stop probe asked now): for the steps of reading
// a large answer after its parse.
bool answerStopped(const Answer& a);

// The answer as a page for the page readers: checked and parsed once, under its budget, and
// shared by every reader of the answer. The markup check's refusal, or why the parse was ended
// ("context canceled" when the user stopped it), is the error.
Result<const parse::Page*> readPage(const Answer& a);

// A topic list page's answer read (a JSON answer in either form, else the HTML page), and a
// topic page's answer read and completed: pure functions of the answer.
Result<std::vector<core::Topic>> readTopicsAnswer(const Answer& answer);
Result<TopicPage> readTopicAnswer(const std::string& id, const Answer& answer);

// The topic head and floors completed: id and link of the head, topic id, floor number and
// link of every post, and site links in post texts made absolute.
TopicPage normalizeTopicResult(const std::string& id, std::vector<Post> posts, core::Topic head);

// The posts of a batch put among the others by floor number (after those of the same number).
void mergeFloors(std::vector<Post>& posts, std::vector<Post> batch);
// A batch's outcome put into the floors it was fetched for: its posts merged, and its floors
// that did not come (all of them when it failed) counted in failed.
void takeBatch(std::vector<Post>& posts, std::int64_t& failed, std::size_t asked, Result<PostBatch> batch);

// Cookies.
std::vector<Cookie> parseCookieHeader(const std::string& header);
std::string cookieValue(const std::string& header, const std::string& name);

}  // namespace quorvan::client
