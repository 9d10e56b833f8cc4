/*
 * Builds fixed sample records in memory, so a demo client can answer without sending a request.
 * Client::Forums, for one, returns demoForums before it takes a turn or touches the network. The
 * functions share no state, and each call returns new records, whose times come from ago. What
 * ties them together is the topic ids: the notifications and activity items link to "/topic/101"
 * and "/topic/98", so those ids have to stay in demoTopics.
 */
#include "client/demo_data.h"

namespace quorvan::client {
namespace {

// The clock now minus the given seconds, in the local time zone.
Time ago(std::int64_t seconds) {
  // Only whole seconds are taken off and the nanoseconds are kept: ago(3600) is the current
  // instant with sec lowered by 3600.
  Time now = Time::now();
  return Time::fromUnix(now.sec - seconds, now.nsec);
}

// Fields without a parameter here keep the record's defaults.
Topic topic(std::string id, std::string title, std::string author, std::string category, std::int64_t replies,
            std::int64_t views) {
  Topic t;
  t.ID = std::move(id);
  t.Title = std::move(title);
  t.Author = std::move(author);
  t.Category = std::move(category);
  t.Replies = replies;
  t.Views = views;
  return t;
}

ActivityItem item(std::string kind, std::string title, std::string text, std::string url, std::string topicID,
                  std::int64_t floor) {
  ActivityItem a;
  a.Kind = std::move(kind);
  a.Title = std::move(title);
  a.Text = std::move(text);
  a.URL = std::move(url);
  a.TopicID = std::move(topicID);
  a.Floor = floor;
  return a;
}

}  // namespace

std::vector<Topic> demoTopics() {
  return {
      topic("101", "Quorvan 客户端开发讨论", "alice", "开发", 12, 342),
      topic("98", "分享一个好用的命令行工具", "bob", "分享", 7, 189),
      topic("95", "站点使用反馈与建议", "carol", "公告", 21, 517),
  };
}

// The id is not looked up. Any id gets the same title and posts, with the id copied into the
// topic, both posts and their URLs: "98" gives this discussion under "/topic/98".
TopicPage demoTopic(const std::string& id) {
  TopicPage page;
  page.topic.ID = id;
  page.topic.Title = "Quorvan 客户端开发讨论";
  page.topic.Author = "alice";
  page.topic.AuthorID = "1001";
  page.topic.Replies = 2;
  page.topic.URL = "/topic/" + id;

  Post first;
  first.ID = "1";
  first.TopicID = id;
  first.Author = "alice";
  first.AuthorID = "1001";
  first.Floor = 1;
  first.Content = "欢迎使用 quorvan TUI 客户端。";
  first.URL = "/topic/" + id + "?floor=1";
  first.CreatedAt = ago(2 * 3600);

  Post second;
  second.ID = "2";
  second.TopicID = id;
  second.Author = "you";
  second.AuthorID = "1374";
  // Floors count from 1, and the number in the post's URL has to equal Floor. The "replies" item
  // of demoActivity points at this post with the same pair, "?floor=2" and 2.
  second.Floor = 2;
  second.Content = "支持 Cookie 会话和 Cloudflare 保护站点。";
  second.URL = "/topic/" + id + "?floor=2";
  second.CreatedAt = ago(3600);

  page.posts = {std::move(first), std::move(second)};
  return page;
}

std::vector<Forum> demoForums() {
  return {
      {"1", "错误地方", false}, {"3", "资源分享", false}, {"4", "技术交流", false}, {"5", "求助问答", false},
      {"6", "社区治理", true},  {"8", "我要推广", false}, {"2", "福利放送", false},
  };
}

std::vector<Message> demoMessages() {
  Message a;
  a.ID = "m1";
  a.From = "alice";
  a.FromUID = "1001";
  a.Content = "感谢你的回复";
  a.Unread = true;
  a.CreatedAt = ago(30 * 60);
  Message b;
  b.ID = "m2";
  b.From = "bob";
  b.FromUID = "1002";
  b.Content = "可以交流一下接口吗？";
  b.CreatedAt = ago(3 * 3600);
  return {std::move(a), std::move(b)};
}

std::vector<Notification> demoNotifications() {
  Notification a;
  a.ID = "n1";
  a.Kind = "回复";
  a.Text = "alice 回复了你的主题";
  a.URL = "/topic/101";
  a.CreatedAt = ago(10 * 60);
  Notification b;
  b.ID = "n2";
  b.Kind = "提及";
  b.Text = "bob 在主题中提到了你";
  b.URL = "/topic/98";
  b.CreatedAt = ago(2 * 3600);
  return {std::move(a), std::move(b)};
}

// The tab is compared exactly. An empty or unknown one gets the notification item at the end, so
// the list is never empty. A floor of 0 goes with links to the topic as a whole.
std::vector<ActivityItem> demoActivity(const std::string& tab) {
  if (tab == "topics") return {item("主题", "Quorvan 客户端开发讨论", "", "/topic/101", "101", 0)};
  if (tab == "replies")
    return {item("回帖", "Re: Quorvan 客户端开发讨论", "支持 Cookie 会话和 Cloudflare 保护站点。", "/topic/101?floor=2",
                 "101", 2)};
  if (tab == "favorites") return {item("收藏", "分享一个好用的命令行工具", "", "/topic/98", "98", 0)};
  return {item("通知", "alice 回复了你的主题", "", "/topic/101", "101", 0)};
}

}  // namespace quorvan::client
