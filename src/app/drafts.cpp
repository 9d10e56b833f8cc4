// Drafts in the run's memory, written through to the local store.
#include "app/drafts.h"

#include <algorithm>

#include "app/editor.h"
#include "app/state.h"
#include "core/utf8text.h"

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
  if (d.kind == DraftKind::reply) return !isBlank(toUTF8(stripMention(toRunes(d.body))));
  return !isBlank(d.body);
}

std::vector<core::Forum> withDraftForum(std::vector<core::Forum> forums, std::string_view forumID) {
  if (forumID.empty() || std::ranges::none_of(forums, [&](const core::Forum& f) { return f.ID == forumID; }))
    return forums;
  for (core::Forum& f : forums) f.Selected = f.ID == forumID;
  return forums;
}

std::optional<Draft> Drafts::find(store::Store& st, DraftKind kind, std::string_view target) {
  Key key{kind, std::string(target)};
  if (auto it = known_.find(key); it != known_.end()) return it->second;
  // A store that cannot be read has no draft for us; it is asked again at the next opening.
  auto stored = st.draft(kind, target);
  if (!stored || !*stored) return std::nullopt;
  known_[std::move(key)] = **stored;
  return *stored;
}

void Drafts::keep(store::Store& st, const Draft& d) {
  if (!hasDraftText(d)) {
    clear(st, d.kind, d.target);
    return;
  }
  known_[Key{d.kind, d.target}] = d;
  // The run's copy is the one that counts: a store that fails to take it costs only the next run.
  (void)st.saveDraft(d);
}

void Drafts::clear(store::Store& st, DraftKind kind, std::string_view target) {
  known_[Key{kind, std::string(target)}] = std::nullopt;
  (void)st.clearDraft(kind, target);
}

std::optional<Draft> App::findDraft(DraftKind kind, std::string_view target) {
  return drafts.find(store, kind, target);
}

void App::keepDraft(const Draft& d) { drafts.keep(store, d); }

void App::clearDraft(DraftKind kind, std::string_view target) { drafts.clear(store, kind, target); }

}  // namespace quorvan::app
