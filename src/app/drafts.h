#pragma once
// Drafts: text typed for a post that was not posted (the post failed or was stopped, or the
// editor was left), kept per target until it is posted or emptied: the reply of each topic,
// the one new topic (its forum, title and body), the message to each recipient. The run holds
// them in memory, and writes every change through to the local store when there is one, so
// that they outlive the run; a target that the run has not touched yet is looked up there.
// A change the store cannot take now (another client holds it in a long write, its drafts
// table is not ours) stays in memory and is tried again with the next store write and at the
// end of the run; the user hears of it only when that fails too.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"
#include "store/store.h"

namespace quorvan::app {

// What became of a change to a draft in the store.
enum class DraftWrite {
  written,  // the store has it
  held,     // the store refused it for now: the run holds it and tries again later
  refused,  // the store refused it again after an earlier refusal: it may not outlive the run
};

class Drafts {
 public:
  // The target's draft: the run's own, else the store's; nothing when there is none.
  std::optional<store::Draft> find(store::Store& st, store::DraftKind kind, std::string_view target);
  // Keeps the draft, or clears the target's when it holds no text of its own (hasDraftText).
  // Changes the store refused before are tried again with it.
  DraftWrite keep(store::Store& st, const store::Draft& d);
  DraftWrite clear(store::Store& st, store::DraftKind kind, std::string_view target);

  // Whether changes wait for the store, and trying them again: the first error, if any.
  bool unwritten() const { return !unwritten_.empty(); }
  Status retry(store::Store& st);
  // The store's last refusal.
  const std::optional<Error>& lastRefusal() const { return lastRefusal_; }
  // The drafts whose text waits for the store, for the user to take away; and whether clears
  // wait too (a draft posted or emptied that the store still holds).
  std::vector<store::Draft> unwrittenDrafts() const;
  bool unwrittenClears() const;

 private:
  using Key = std::pair<store::DraftKind, std::string>;
  DraftWrite write(store::Store& st, const Key& key, const std::optional<store::Draft>& d);
  // Every target the run has kept, cleared or found in the store: its draft, or nothing when
  // the run cleared it (the store is then not asked again, whatever it still holds).
  std::map<Key, std::optional<store::Draft>> known_;
  // The changes the store has not taken yet: the draft to write, or nothing for a clear.
  std::map<Key, std::optional<store::Draft>> unwritten_;
  std::optional<Error> lastRefusal_;
  bool refusedAgain_ = false;  // a change held before was refused again
};

// The text that says a draft could not be kept, with the store's reason; and that a cleared
// one could not be removed from the store (the next run would offer it again).
std::string draftNotKeptText(const Error& e);
std::string draftNotClearedText(const Error& e);
// The same at the end of the run, followed by each draft's target and text (made safe for the
// terminal, line breaks kept), for the user to take away.
std::string unkeptDraftsText(const Error& e, const std::vector<store::Draft>& drafts);

// A draft of that kind for that target with only a body (a reply, a message), or empty.
store::Draft draftOf(store::DraftKind kind, std::string target, std::string body = "");

// Whether a draft holds text worth keeping: a title or body that is not only white space; for
// a reply, more than the leading "@author #floor " mention that the editor offers by itself.
bool hasDraftText(const store::Draft& d);

// The forums for the new-topic picker with the draft's forum highlighted first (marked Selected,
// and no other); unchanged when the draft names no forum of the list.
std::vector<core::Forum> withDraftForum(std::vector<core::Forum> forums, std::string_view forumID);

}  // namespace quorvan::app
