// The markup check's model of the parser's state, and the algorithms the insertion modes share:
// characters, the stack of open elements, the insertion mode reset, the list of active
// formatting elements, their reconstruction and the adoption agency.
#include "parse/markup_model.h"

namespace quorvan::parse::markup {

// Each character goes through process() until its kind proves steady. If the first letter of a run
// sets textPending_, the fingerprint differs and nothing is kept; the second letter leaves it
// equal and gives the cost; from the third on, estimate() adds that cost without a step of the
// check's own.
void Model::characters(std::string_view run, bool plaintext) {
  // steady[k]: a character of kind k leaves the model as it is now, at the cost cost[k].
  bool steady[3] = {false, false, false};
  std::uint64_t cost[3] = {0, 0, 0};
  for (std::size_t i = 0; i < run.size() && !stop_; ++i) {
    const char c = run[i];
    // The '\n' that follows stands for the pair, so ignoreLF_ drops both together. A '\r' alone
    // counts as a line feed itself.
    if (c == '\r' && i + 1 < run.size() && run[i + 1] == '\n') continue;  // one line break
    Ch ch = scan::isSpace(c) ? Ch::ws : c == '\0' && !plaintext ? Ch::nul : Ch::other;
    bool lineFeed = c == '\n' || c == '\r';
    if (c == '&' && !plaintext) {
      const scan::CharRef ref = scan::charRef(run, i);
      // Whether the reference is white space decides how the token is handled, so an unsure one
      // leaves no state to go on from.
      if (ref.is == scan::CharRef::Is::unsure) return refuse(kTooComplexMessage);
      if (ref.length > 0) {
        // The loop's ++i takes the last character: a reference of length 5 at 10 sets i to 14, and
        // reading goes on at 15. With length 0 the "&" is an ordinary character.
        i += ref.length - 1;
        ch = ref.is == scan::CharRef::Is::text ? Ch::other : Ch::ws;
        lineFeed = ref.is == scan::CharRef::Is::lineFeed;
      }
    }
    // The flag falls at the first character, whatever it is, so a later line feed counts as text.
    // A reference read as a line feed is dropped too.
    if (ignoreLF_) {  // the first character after <pre>, <listing> or <textarea>
      ignoreLF_ = false;
      if (lineFeed) continue;
    }
    const int k = static_cast<int>(ch);
    if (steady[k]) {
      estimate(cost[k]);
      continue;
    }
    const Fingerprint before = fingerprint();
    const std::uint64_t work = r_.work;
    process({Kind::character, nullptr, ch});
    ++r_.steps;
    if (fingerprint() == before) {
      steady[k] = true;
      cost[k] = r_.work - work;
    } else {
      // The costs of all three kinds were measured in the old state and may not hold in the new
      // one.
      steady[0] = steady[1] = steady[2] = false;
    }
  }
}

// Takes a fresh id but leaves the stack alone. Ids start at 1, which keeps 0 free for the list's
// markers. An implied element (t null) has no name, no attributes and no integration point.
Element Model::make(GumboTag tag, Ns ns, const Tag* t) {
  Element e;
  e.tag = tag;
  e.ns = ns;
  e.kinds = kindsOf(tag, ns);
  e.id = nextId_++;
  if (t) {
    e.attributes = t->attributes;
    e.name = scan::originalName(t->original);
    if (ns == Ns::svg) e.htmlPoint = svgHtmlPoint(tag);
    if (ns == Ns::math) {
      e.mathText = mathText(tag);
      if (tag == GUMBO_TAG_ANNOTATION_XML) {
        if (t->unsureValue) refuse(kTooComplexMessage);  // an encoding written with references
        e.htmlPoint = t->htmlEncoding;
      }
    }
  }
  return e;
}

void Model::push(const Element& e, bool reconstructing) {
  // Pending text belongs to the element that is current before the push, so it is counted first;
  // locate() looks at that same element.
  if (!reconstructing) flushText();
  locate();
  stack_.push_back(e);
  charge(1);
  node(e.attributes);
  noteDepth();
  // The element is already on the stack and in r_.depth: with a limit of 4096, the 4097th open
  // element is refused and the result reports 4097.
  if (static_cast<std::int64_t>(depth()) > lim_.maxDepth) refuse(kTooDeepMessage);
}

void Model::closeListItem(bool li) {
  framesetOk_ = Tri::no;
  // The match is tested before the boundary, so an item that is itself special is still found. An
  // open div, p or address does not hide the item around it.
  const std::ptrdiff_t item = scanStack(
      [li](const Element& e) { return li ? e.html(GUMBO_TAG_LI) : (e.html(GUMBO_TAG_DD) || e.html(GUMBO_TAG_DT)); },
      [](const Element& e) {
        return e.is(kSpecial) && !e.html(GUMBO_TAG_ADDRESS) && !e.html(GUMBO_TAG_DIV) && !e.html(GUMBO_TAG_P);
      });
  // Closes the tag that was found, which for a new dt may be an open dd.
  if (item >= 0) implicitlyClose(stack_[static_cast<std::size_t>(item)].tag);
}

void Model::resetInsertionMode() {
  std::uint64_t k = 0;
  for (std::size_t i = stack_.size(); i-- > 0;) {
    ++k;
    const Element& e = stack_[i];
    const bool last = i == 0;
    // Mode::initial stands for "this element chooses nothing" and sends the walk one element down;
    // an empty templateModes_ gives it as well.
    Mode m = Mode::initial;
    switch (e.tag) {
      case GUMBO_TAG_SELECT:
        m = Mode::inSelect;
        if (!last) {
          // Whichever is nearer decides: a template between the select and a table leaves the mode
          // at inSelect. The bottom element is not looked at.
          for (std::size_t a = i; a > 0; --a) {
            ++k;
            if (stack_[a].html(GUMBO_TAG_TEMPLATE)) break;
            if (stack_[a].html(GUMBO_TAG_TABLE)) {
              m = Mode::inSelectInTable;
              break;
            }
          }
        }
        break;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        if (!last) m = Mode::inCell;
        break;
      case GUMBO_TAG_TR: m = Mode::inRow; break;
      case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD: case GUMBO_TAG_TFOOT: m = Mode::inTableBody; break;
      case GUMBO_TAG_CAPTION: m = Mode::inCaption; break;
      case GUMBO_TAG_COLGROUP: m = Mode::inColumnGroup; break;
      case GUMBO_TAG_TABLE: m = Mode::inTable; break;
      case GUMBO_TAG_TEMPLATE: m = currentTemplateMode(); break;
      case GUMBO_TAG_HEAD:
        if (!last) m = Mode::inHead;
        break;
      case GUMBO_TAG_BODY: m = Mode::inBody; break;
      case GUMBO_TAG_FRAMESET: m = Mode::inFrameset; break;
      case GUMBO_TAG_HTML: m = headSeen_ ? Mode::afterHead : Mode::beforeHead; break;
      default: break;
    }
    if (m == Mode::initial && last) m = Mode::inBody;
    if (m != Mode::initial && e.ns != Ns::html) {
      refuse(kTooComplexMessage);
      break;
    }
    if (m != Mode::initial) {
      mode_ = m;
      break;
    }
  }
  charge(k);
}

void Model::clearToMarker() {
  std::uint64_t k = 0;
  // The marker goes too; with no marker in it, the list ends up empty.
  while (!afl_.empty()) {
    ++k;
    const bool marker = afl_.back().marker();
    afl_.pop_back();
    if (marker) break;
  }
  charge(k);
}

void Model::addFormatting(const Tag& t) {
  // The element must have been inserted just before: the entry takes its id, which is what ties
  // the list to the stack.
  const Element& e = current();
  Entry n{e.id, t.tag, t.signature, t.attributes, t.references, e.name};
  std::uint64_t k = 0;
  std::size_t same = 0, maybe = 0;
  std::ptrdiff_t earliest = -1;
  for (std::size_t i = afl_.size(); i-- > 0;) {
    const Entry& o = afl_[i];
    if (o.marker()) break;
    ++k;
    if (o.tag != n.tag) continue;
    // Weighs the comparison of the attributes: an entry with 2 against a tag with 3 counts 3 * 4 =
    // 12.
    k += (std::uint64_t{o.attributes} + 1) * (std::uint64_t{n.attributes} + 1);
    if (o.signature == n.signature) {
      ++same;
      // The walk runs towards the front, so the last match written here is the earliest entry.
      earliest = static_cast<std::ptrdiff_t>(i);
    } else if (o.references || n.references) {
      ++maybe;  // values the parser decodes may make them the same
    }
  }
  charge(k);
  // With one sure match and two possible ones, the parser may or may not drop an entry, and the
  // lists could part from here on.
  if (maybe > 0 && same + maybe >= 3) refuse(kTooComplexMessage);
  if (same >= 3) listErase(static_cast<std::size_t>(earliest));
  afl_.push_back(n);
}

Element Model::cloneOf(const Entry& e) {
  Element c;
  c.tag = e.tag;
  c.kinds = kindsOf(e.tag, Ns::html);
  c.id = nextId_++;
  c.attributes = e.attributes;
  c.name = e.name;
  return c;
}

void Model::reconstruct() {
  if (afl_.empty()) return;
  std::size_t i = afl_.size() - 1;
  if (afl_[i].marker() || isOpen(afl_[i].id)) return;
  // Goes back to the entry after the last marker or open element, then reopens forwards in list
  // order. For marker, b, i with both closed, it stops at the marker and clones b, then i.
  while (true) {
    if (i == 0) break;
    --i;
    if (afl_[i].marker() || isOpen(afl_[i].id)) {
      ++i;
      break;
    }
  }
  for (; i < afl_.size() && !stop_; ++i) {
    const Element c = cloneOf(afl_[i]);
    push(c, true);
    // Without the new id the entry would still name the closed element, and the next call would
    // open it again.
    afl_[i].id = c.id;
  }
}

std::ptrdiff_t Model::lastInList(GumboTag t) {
  std::uint64_t k = 0;
  for (std::size_t i = afl_.size(); i-- > 0;) {
    ++k;
    if (afl_[i].marker()) break;
    if (afl_[i].tag == t) {
      charge(k);
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  charge(k);
  return -1;
}

void Model::adopt(GumboTag subject) {
  if (stack_.empty()) return;
  // An element with no entry in the list needs no rearranging and is simply popped.
  if (current().html(subject) && listIndexOf(current().id) < 0) {
    pop();
    return;
  }
  for (int outer = 0; outer < 8 && !stop_; ++outer) {
    const std::ptrdiff_t fe = lastInList(subject);
    if (fe < 0) return;
    const Entry feEntry = afl_[static_cast<std::size_t>(fe)];
    const std::ptrdiff_t feAt = stackIndexOf(feEntry.id);
    if (feAt < 0) {
      listErase(static_cast<std::size_t>(fe));
      return;
    }
    if (!inScope(stack_[static_cast<std::size_t>(feAt)].tag)) return;
    std::ptrdiff_t fb = -1;
    std::uint64_t k = 0;
    // Finds the special element nearest above the formatting element. For the stack html, body, b,
    // p and an end tag b, that is p; the round leaves html, body, p and a new b, which the next
    // round pops, having nothing special above it.
    for (std::size_t j = static_cast<std::size_t>(feAt); j < stack_.size(); ++j) {
      ++k;
      if (stack_[j].is(kSpecial)) {
        fb = static_cast<std::ptrdiff_t>(j);
        break;
      }
    }
    charge(k);
    if (fb < 0) {
      // Matched by id, since several open elements may share the tag.
      popUntil([id = feEntry.id](const Element& e) { return e.id == id; });
      if (const std::ptrdiff_t at = listIndexOf(feEntry.id); at >= 0) listErase(static_cast<std::size_t>(at));
      return;
    }
    const std::uint32_t fbId = stack_[static_cast<std::size_t>(fb)].id;
    const std::ptrdiff_t feNow = stackIndexOf(feEntry.id);
    if (feNow <= 0) return;
    const Element common = stack_[static_cast<std::size_t>(feNow - 1)];
    std::ptrdiff_t bookmark = listIndexOf(feEntry.id) + 1;
    std::uint32_t nodeId = fbId, lastId = fbId;
    std::ptrdiff_t saved = stackIndexOf(nodeId);
    for (int j = 0; !stop_;) {
      ++j;
      std::ptrdiff_t at = stackIndexOf(nodeId);
      // A node erased from the stack in the last round is not found, so its old position serves:
      // erased at 7, the walk goes on at 6.
      if (at < 0) at = saved;
      saved = --at;
      if (at <= 0) break;
      nodeId = stack_[static_cast<std::size_t>(at)].id;
      if (nodeId == feEntry.id) break;
      const std::ptrdiff_t fi = listIndexOf(nodeId);
      // From the fourth node on, a formatting element loses its entry and is not cloned; here it
      // keeps its place on the stack.
      if (j > 3 && fi >= 0) {
        listErase(static_cast<std::size_t>(fi));
        if (fi < bookmark) --bookmark;
        continue;
      }
      if (fi < 0) {
        stackErase(static_cast<std::size_t>(at));
        continue;
      }
      Entry& entry = afl_[static_cast<std::size_t>(fi)];
      const Element clone = cloneOf(entry);
      node(clone.attributes);
      entry.id = clone.id;
      // The clone takes over both the stack slot and the entry, so the two stay tied by its id.
      stack_[static_cast<std::size_t>(at)] = clone;
      nodeId = clone.id;
      if (lastId == fbId) bookmark = fi + 1;
      lastId = nodeId;
    }
    if (foster_ && common.is(kTablePart)) charge(depth());
    Entry moved = feEntry;
    const Element fresh = cloneOf(feEntry);
    node(fresh.attributes);
    moved.id = fresh.id;
    const std::ptrdiff_t old = listIndexOf(feEntry.id);
    if (old >= 0) {
      // Erasing an entry before the bookmark moves the target down by one: old 2 and bookmark 3
      // give 2.
      if (old < bookmark) --bookmark;
      listErase(static_cast<std::size_t>(old));
    }
    bookmark = std::clamp<std::ptrdiff_t>(bookmark, 0, static_cast<std::ptrdiff_t>(afl_.size()));
    afl_.insert(afl_.begin() + bookmark, moved);
    step(afl_.size());
    // Must come before the lookup of fbId, whose position drops by one when the formatting element
    // below it goes.
    stackRemove(feEntry.id);
    const std::ptrdiff_t after = stackIndexOf(fbId) + 1;
    stack_.insert(stack_.begin() + after, fresh);
    step(stack_.size());
  }
}

}  // namespace quorvan::parse::markup
