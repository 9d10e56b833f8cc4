#include "term/clusters.h"

#include <utf8proc.h>

namespace quorvan::term {

namespace {

int boundClass(char32_t cp) { return utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->boundclass; }

bool isControl(int c) {
  return c == UTF8PROC_BOUNDCLASS_CONTROL || c == UTF8PROC_BOUNDCLASS_CR || c == UTF8PROC_BOUNDCLASS_LF;
}

// Whether a cluster surely begins at s[j], judged from s[j - 1] and s[j] alone: before and
// after a control (but inside CR LF), and before a plain character or an emoji that follows
// nothing that could draw it into a cluster (a prepended mark, a joiner, or, for a plain
// character, a combining mark, which in newer Unicode links Indic conjuncts). Other breaks
// need what came earlier (the count of regional indicators, an emoji sequence), so a walk
// back stops only here.
bool surelyBegins(std::u32string_view s, std::size_t j) {
  if (j == 0) return true;
  const int c = boundClass(s[j]);
  const int p = boundClass(s[j - 1]);
  if (isControl(c)) return !(c == UTF8PROC_BOUNDCLASS_LF && p == UTF8PROC_BOUNDCLASS_CR);
  if (isControl(p)) return true;
  if (p == UTF8PROC_BOUNDCLASS_PREPEND || p == UTF8PROC_BOUNDCLASS_ZWJ) return false;
  if (c == UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC) return true;
  return c == UTF8PROC_BOUNDCLASS_OTHER && p != UTF8PROC_BOUNDCLASS_EXTEND;
}

}  // namespace

bool ClusterBreaks::byTheRules(char32_t prev, char32_t cp) {
  static_assert(kPlainState == UTF8PROC_BOUNDCLASS_OTHER);
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev), static_cast<utf8proc_int32_t>(cp),
                                          &state_);
}

std::size_t clusterEnd(std::u32string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  ClusterBreaks breaks;
  breaks.before(s[pos]);
  std::size_t i = pos + 1;
  while (i < s.size() && !breaks.before(s[i])) ++i;
  return i;
}

std::size_t clusterStart(std::u32string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  // Back to where a cluster surely begins (in text of letters and Han, one or two steps),
  // then forward through the rules to pos.
  std::size_t from = pos;
  while (!surelyBegins(s, from)) --from;
  ClusterBreaks breaks;
  std::size_t start = from;
  for (std::size_t i = from; i <= pos; ++i) {
    if (breaks.before(s[i])) start = i;
  }
  return start;
}

}  // namespace quorvan::term
