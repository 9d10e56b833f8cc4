#pragma once
// The records the site client hands to the front end.
#include <cstdint>
#include <string>
#include <vector>

#include "core/time.h"

namespace quorvan::inline core {

struct Topic {
  std::string ID;
  std::string Title;
  std::string Author;
  std::string AuthorID;
  std::string Category;
  std::int64_t Replies = 0;
  std::int64_t Views = 0;
  bool Pinned = false;
  std::string URL;
  Time UpdatedAt;
  bool operator==(const Topic&) const = default;
};

struct Post {
  std::string ID;
  std::string TopicID;
  std::string Author;
  std::string AuthorID;
  std::int64_t Floor = 0;
  std::string Content;
  std::string URL;
  Time CreatedAt;
  bool operator==(const Post&) const = default;
};

struct Forum {
  std::string ID;
  std::string Name;
  bool Selected = false;
  bool operator==(const Forum&) const = default;
};

struct Message {
  std::string ID;
  std::string From;
  std::string FromUID;
  std::string Content;
  std::string Quote;
  bool Unread = false;
  std::string CreatedLabel;
  Time CreatedAt;
  bool operator==(const Message&) const = default;
};

struct Notification {
  std::string ID;
  std::string Kind;
  std::string Text;
  std::string URL;
  bool Read = false;
  Time CreatedAt;
  bool operator==(const Notification&) const = default;
};

struct ActivityItem {
  std::string ID;
  std::string Kind;
  std::string Title;
  std::string Text;
  std::string URL;
  std::string TopicID;
  std::int64_t Floor = 0;
  bool Read = false;
  Time CreatedAt;
  bool operator==(const ActivityItem&) const = default;
};

// A post that a topic names but did not send along (the JSON:API sends a discussion's first
// floors only): its id, and the floor it takes when the site gives it no number (its place
// among the topic's posts, from 1).
struct PostRef {
  std::string ID;
  std::int64_t Floor = 0;
  bool operator==(const PostRef&) const = default;
};

// A topic head with its floors, as a topic read returns it.
struct TopicPage {
  Topic topic;
  std::vector<Post> posts;
  // The posts still to fetch, in the topic's order, and how many named floors could not be
  // loaded (a batch that failed, ids its answer left out).
  std::vector<PostRef> more{};
  std::int64_t failedFloors = 0;
};

}  // namespace quorvan::inline core
