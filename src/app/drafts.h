#pragma once
// Drafts: text typed for a post that was not posted (the post failed or was stopped, or the
// editor was left), kept per target until it is posted or emptied: the reply of each topic,
// the one new topic (its forum, title and body), the message to each recipient. The run holds
// them in memory, and writes every change through to the local store when there is one, so
// that they outlive the run; a target that the run has not touched yet is looked up there.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"
#include "store/store.h"

namespace quorvan::app {

class Drafts {
 public:
  // The target's draft: the run's own, else the store's; nothing when there is none.
  std::optional<store::Draft> find(store::Store& st, store::DraftKind kind, std::string_view target);
  // Keeps the draft, or clears the target's when it holds no text of its own (hasDraftText).
  void keep(store::Store& st, const store::Draft& d);
  void clear(store::Store& st, store::DraftKind kind, std::string_view target);

 private:
  using Key = std::pair<store::DraftKind, std::string>;
  // Every target the run has kept, cleared or found in the store: its draft, or nothing when
  // the run cleared it (the store is then not asked again, whatever it still holds).
  std::map<Key, std::optional<store::Draft>> known_;
};

// A draft of that kind for that target with only a body (a reply, a message), or empty.
store::Draft draftOf(store::DraftKind kind, std::string target, std::string body = "");

// Whether a draft holds text worth keeping: a title or body that is not only white space; for
// a reply, more than the leading "@author #floor " mention that the editor offers by itself.
bool hasDraftText(const store::Draft& d);

// The forums for the new-topic picker with the draft's forum highlighted first (marked Selected,
// and no other); unchanged when the draft names no forum of the list.
std::vector<core::Forum> withDraftForum(std::vector<core::Forum> forums, std::string_view forumID);

}  // namespace quorvan::app
