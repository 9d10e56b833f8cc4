// Drafts in the run's memory, written through to the local store.
#include "app/drafts.h"

#include <algorithm>

#include "app/editor.h"
#include "app/state.h"
#include "core/utf8text.h"
#include "term/sanitize.h"

namespace quorvan::app {

using store::Draft;
using store::DraftKind;

Draft draftOf(DraftKind kind, std::string target, std::string body) {
  Draft d;
  d.kind = kind;
  d.target = std::move(target);
  d.body = std::move(body);
  return d;
}

bool hasDraftText(const Draft& d) {
  if (!isBlank(d.title)) return true;
  // A reply body of "@ann #3 " strips to nothing and counts as empty, while "@ann #3 ok" leaves
  // "ok" and is kept.
  if (d.kind == DraftKind::reply) return !isBlank(toUTF8(stripMention(toRunes(d.body))));
  return !isBlank(d.body);
}

std::vector<core::Forum> withDraftForum(std::vector<core::Forum> forums, std::string_view forumID) {
  // An ID that no forum carries must return here, since the loop below would otherwise unmark
  // every forum.
  if (forumID.empty() || std::ranges::none_of(forums, [&](const core::Forum& f) { return f.ID == forumID; }))
    return forums;
  for (core::Forum& f : forums) f.Selected = f.ID == forumID;
  return forums;
}

std::optional<Draft> Drafts::find(store::Store& st, DraftKind kind, std::string_view target) {
  Key key{kind, std::string(target)};
  // A hit may hold nothing: the run cleared this target, and that answer hides whatever the store
  // still has.
  if (auto it = known_.find(key); it != known_.end()) return it->second;
  // A store that cannot be read has no draft for us; it is asked again at the next opening.
  auto stored = st.draft(kind, target);
  // The outer test is a failed read, the inner one a store without a draft; neither is recorded in
  // known_, so a later call asks again.
  if (!stored || !*stored) return std::nullopt;
  known_[std::move(key)] = **stored;
  return *stored;
}

DraftWrite Drafts::keep(store::Store& st, const Draft& d) {
  if (!hasDraftText(d)) return clear(st, d.kind, d.target);
  Key key{d.kind, d.target};
  // Memory is updated before the store is tried, so find returns the new text even when the write
  // is refused.
  known_[key] = d;
  return write(st, key, d);
}

DraftWrite Drafts::clear(store::Store& st, DraftKind kind, std::string_view target) {
  Key key{kind, std::string(target)};
  // The entry is set to nothing rather than erased; without it find would go back to the store and
  // could bring the cleared draft back.
  known_[key] = std::nullopt;
  return write(st, key, std::nullopt);
}

namespace {

Status writeDraft(store::Store& st, store::DraftKind kind, const std::string& target, const std::optional<Draft>& d) {
  return d ? st.saveDraft(*d) : st.clearDraft(kind, target);
}

}  // namespace

DraftWrite Drafts::write(store::Store& st, const Key& key, const std::optional<Draft>& d) {
  // A refusal while changes wait already is the store's second: this write was their retry.
  const bool waitingBefore = refusedAgain_ || !unwritten_.empty();
  // The newer change replaces a waiting one for the same target, or the retry below would write
  // the old text over it. waitingBefore is taken first because this may be the only waiting entry:
  // a reply refused twice in a row gives held, then refused.
  unwritten_.erase(key);
  if (Status done = writeDraft(st, key.first, key.second, d); !done) {
    unwritten_[key] = d;
    lastRefusal_ = done.error();
    if (!waitingBefore) return DraftWrite::held;
    refusedAgain_ = true;
    return DraftWrite::refused;
  }
  // The store takes writes again: what it refused before goes with this one.
  (void)retry(st);
  // This speaks for the present change only; older ones may still wait if the retry was refused.
  return DraftWrite::written;
}

Status Drafts::retry(store::Store& st) {
  while (!unwritten_.empty()) {
    const auto it = unwritten_.begin();
    if (Status done = writeDraft(st, it->first.first, it->first.second, it->second); !done) {
      // One store: the rest would meet the same refusal (each after the busy time-out).
      lastRefusal_ = done.error();
      refusedAgain_ = true;
      return done;
    }
    // An entry leaves the map only once the store has taken it, so a refusal part-way keeps it and
    // all those after it.
    unwritten_.erase(it);
  }
  // Reached only with nothing waiting, also when the map was empty from the start; the next
  // refusal then counts as a first one and gives held.
  refusedAgain_ = false;
  return {};
}

std::vector<Draft> Drafts::unwrittenDrafts() const {
  std::vector<Draft> out;
  for (const auto& [key, d] : unwritten_)
    if (d) out.push_back(*d);
  return out;
}

bool Drafts::unwrittenClears() const {
  return std::ranges::any_of(unwritten_, [](const auto& change) { return !change.second; });
}

std::string draftNotKeptText(const Error& e) { return "草稿未能保存（" + e.message + "）"; }

std::string draftNotClearedText(const Error& e) { return "已清除的草稿未能从本地存储删除（" + e.message + "）"; }

std::string unkeptDraftsText(const Error& e, const std::vector<Draft>& drafts) {
  std::string out = draftNotKeptText(e);
  if (drafts.empty()) return out;
  out += "，内容如下:";
  for (const Draft& d : drafts) {
    switch (d.kind) {
      case DraftKind::reply: out += "\n--- 回复 · 主题 " + d.target; break;
      case DraftKind::topic: out += "\n--- 新主题" + (d.forumName.empty() ? std::string() : " · " + d.forumName); break;
      case DraftKind::message: out += "\n--- 私信 · UID " + d.target; break;
    }
    out += " ---\n";
    if (!d.title.empty()) out += term::sanitizeLines(d.title) + "\n";
    out += term::sanitizeLines(d.body);
  }
  return out;
}

std::optional<Draft> App::findDraft(DraftKind kind, std::string_view target) {
  return drafts.find(store, kind, target);
}

DraftWrite App::keepDraft(const Draft& d) { return drafts.keep(store, d); }

// The result can be dropped because a refused clear stays in unwritten_, where unwrittenClears
// reports it and later writes retry it.
void App::clearDraft(DraftKind kind, std::string_view target) { (void)drafts.clear(store, kind, target); }

}  // namespace quorvan::app
