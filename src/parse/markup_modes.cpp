// The insertion modes of the markup check's model: what each token does to the stack of open
// elements, the list of active formatting elements and the modes, by the parser's rules.
#include "parse/markup_model.h"

namespace quorvan::parse::markup {

// Handles one token to its end: a handler that sets reprocess_ asks for another round, in which
// the same token is dispatched again under whatever mode and stack the last round left.
void Model::process(Token t) {
  // ignoreLF_ lives only until the next token: a tag, comment or doctype right after pre, listing
  // or textarea cancels it, so a later line feed is kept.
  if (t.kind != Kind::character) ignoreLF_ = false;
  // (The end of the page is handled again once for every template left open.)
  std::size_t rounds = 0;
  do {
    // Cleared before each dispatch, so a round that asks for nothing ends the loop.
    reprocess_ = false;
    dispatch(t);
  } while (reprocess_ && !stop_ && ++rounds < kMaxReprocess + templateModes_.size());
  // Getting here with reprocess_ still set means the round limit was used up, not that the token
  // was finished, so the page is refused rather than left half modelled.
  if (reprocess_ && !stop_) refuse(kTooComplexMessage);
}

// Chooses between the rules of the current mode and those for foreign content, by the innermost
// open element. An empty stack and the end of the page go to the mode, so foreign may rely on an
// element being open.
void Model::dispatch(const Token& t) {
  bool html = stack_.empty() || current().ns == Ns::html || t.kind == Kind::eof;
  if (!html) {
    const Element& c = current();
    // At a MathML text point, characters and start tags follow the HTML rules, except mglyph and
    // malignmark, which stay MathML. Comments and end tags still go to foreign.
    if (c.mathText && (t.kind == Kind::character ||
                       (t.kind == Kind::start && !t.is(GUMBO_TAG_MGLYPH) && !t.is(GUMBO_TAG_MALIGNMARK))))
      html = true;
    else if (c.ns == Ns::math && c.tag == GUMBO_TAG_ANNOTATION_XML && t.start(GUMBO_TAG_SVG))
      html = true;
    else if (c.htmlPoint && (t.kind == Kind::start || t.kind == Kind::character))
      html = true;
  }
  if (html) {
    byMode(mode_, t);
  } else {
    foreign(t);
  }
}

// The mode is a parameter so that foreign can apply a mode's rules to an end tag without going
// through dispatch, which would send the token back to it.
void Model::byMode(Mode m, const Token& t) {
  switch (m) {
    case Mode::initial: initial(t); break;
    case Mode::beforeHtml: beforeHtml(t); break;
    case Mode::beforeHead: beforeHead(t); break;
    case Mode::inHead: inHead(t); break;
    case Mode::inHeadNoscript: inHeadNoscript(t); break;
    case Mode::afterHead: afterHead(t); break;
    case Mode::inBody: inBody(t); break;
    case Mode::text: text(t); break;
    case Mode::inTable: inTable(t); break;
    case Mode::inTableText: inTableText(t); break;
    case Mode::inCaption: inCaption(t); break;
    case Mode::inColumnGroup: inColumnGroup(t); break;
    case Mode::inTableBody: inTableBody(t); break;
    case Mode::inRow: inRow(t); break;
    case Mode::inCell: inCell(t); break;
    case Mode::inSelect: inSelect(t); break;
    case Mode::inSelectInTable: inSelectInTable(t); break;
    case Mode::inTemplate: inTemplate(t); break;
    case Mode::afterBody: afterBody(t); break;
    case Mode::inFrameset: inFrameset(t); break;
    case Mode::afterFrameset: afterFrameset(t); break;
    case Mode::afterAfterBody: afterAfterBody(t); break;
    case Mode::afterAfterFrameset: afterAfterFrameset(t); break;
  }
}

void Model::appendComment() {
  // Pending text is flushed before the comment's node is counted, which keeps the two in page
  // order.
  flushText();
  node(0);
}

// Starts an element whose content is read as raw text. The mode to return to is taken from mode_,
// not from the handler that runs: a script that inTable passes to inHead returns to the table
// mode. The text handler pops the element and restores original_.
void Model::rawElement(const Tag& t, Lex lex) {
  insert(t);
  lex_ = lex;
  lexTag_ = t.tag;
  original_ = mode_;
  mode_ = Mode::text;
}

// Adds a repeated html or body tag's attributes to the element already open. All of them are
// counted as new, even when names repeat, so the total can be too high but not too low. With 3
// attributes on the tag and 4 on the element the charge is 3 * 5 = 15, and the element then counts
// 7.
void Model::mergeAttributes(Element& e, const Tag& t) {
  // Each attribute of the tag is looked up among those of the element.
  charge(std::uint64_t{t.attributes} * (e.attributes + 1));
  e.attributes += t.attributes;
  r_.attributes += t.attributes;
  if (r_.attributes > lim_.maxAttributes) refuse(kTooLargeMessage);
}

void Model::initial(const Token& t) {
  if (t.space()) return;
  if (t.kind == Kind::comment) return appendComment();
  if (t.kind == Kind::doctype) {
    // Only the plain "html" doctype is taken as leaving quirks mode; any other keeps the
    // reading in which a table leaves a paragraph open, which is the deeper one.
    std::string_view d = doctypeInner_;
    while (!d.empty() && scan::isSpace(d.front())) d.remove_prefix(1);
    while (!d.empty() && scan::isSpace(d.back())) d.remove_suffix(1);
    quirks_ = !scan::equalsIgnoreCase(d, "html");
    mode_ = Mode::beforeHtml;
    return;
  }
  // A page without a doctype is in quirks mode, which later decides whether a table start tag
  // closes an open paragraph.
  quirks_ = true;
  reprocessIn(Mode::beforeHtml);
}

void Model::beforeHtml(const Token& t) {
  if (t.kind == Kind::doctype || t.space()) return;
  if (t.kind == Kind::comment) return appendComment();
  if (t.start(GUMBO_TAG_HTML)) {
    insert(*t.tag);
    mode_ = Mode::beforeHead;
    return;
  }
  // Only these four end tags imply the html element; other end tags are dropped here. Text, other
  // start tags and the end of the page imply it too.
  if (t.kind == Kind::end && !inSet(t.tag->tag, {GUMBO_TAG_HEAD, GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR})) return;
  insertImplied(GUMBO_TAG_HTML);
  reprocessIn(Mode::beforeHead);
}

void Model::beforeHead(const Token& t) {
  if (t.kind == Kind::doctype || t.space()) return;
  if (t.kind == Kind::comment) return appendComment();
  if (t.start(GUMBO_TAG_HEAD)) {
    // The id is kept because afterHead puts the head back on the stack under the same id.
    headId_ = insert(*t.tag).id;
    headSeen_ = true;
    mode_ = Mode::inHead;
    return;
  }
  if (t.kind == Kind::end && !inSet(t.tag->tag, {GUMBO_TAG_HEAD, GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR})) return;
  insertImplied(GUMBO_TAG_HEAD);
  // insertImplied leaves the new head as the current element, so its id must be read before
  // anything else is inserted.
  headId_ = current().id;
  headSeen_ = true;
  reprocessIn(Mode::inHead);
}

// Handles what several modes share: white space, comments, a repeated html tag and the doctype,
// which is dropped. True means the token is used up; on false the caller must go on with it.
bool Model::headCommon(const Token& t) {
  if (t.space()) {
    insertText();
  } else if (t.kind == Kind::comment) {
    appendComment();
  } else if (t.start(GUMBO_TAG_HTML)) {
    inBody(t);
  } else {
    return t.kind == Kind::doctype;
  }
  return true;
}

// Besides its own mode, this serves other modes for elements such as script, style and template.
// They must pass only tokens that return before the end: the last two lines pop the current
// element as the head, and from another mode that would close the wrong element.
void Model::inHead(const Token& t) {
  if (headCommon(t)) return;
  if (t.kind == Kind::start) {
    switch (t.tag->tag) {
      case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_MENUITEM:
      case GUMBO_TAG_LINK: case GUMBO_TAG_META:
        insertVoid(*t.tag);
        return;
      case GUMBO_TAG_TITLE:
        return rawElement(*t.tag, Lex::rcdata);
      case GUMBO_TAG_NOFRAMES:
      case GUMBO_TAG_STYLE:
        return rawElement(*t.tag, Lex::rawtext);
      // The content of noscript in the head is parsed as markup, not as raw text, which is how a
      // parser without scripting reads it.
      case GUMBO_TAG_NOSCRIPT:
        insert(*t.tag);
        mode_ = Mode::inHeadNoscript;
        return;
      case GUMBO_TAG_SCRIPT:
        return rawElement(*t.tag, Lex::script);
      case GUMBO_TAG_TEMPLATE:
        insert(*t.tag);
        // A template puts an entry on three structures: the stack of elements, a marker on the
        // formatting list, so formatting from outside is not reopened within, and a mode on
        // templateModes_. Closing it has to undo all three.
        pushMarker();
        framesetOk_ = Tri::no;
        mode_ = Mode::inTemplate;
        templateModes_.push_back(Mode::inTemplate);
        return;
      case GUMBO_TAG_HEAD:
        return;
      default:
        break;
    }
  }
  if (t.end(GUMBO_TAG_HEAD)) {
    pop();
    mode_ = Mode::afterHead;
    return;
  }
  // These end tags act like content that cannot be in a head: the head closes and afterHead gets
  // the same token, where it implies a body.
  if (t.kind == Kind::end && inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR})) {
    pop();
    reprocessIn(Mode::afterHead);
    return;
  }
  if (t.end(GUMBO_TAG_TEMPLATE)) {
    if (!hasOpen(GUMBO_TAG_TEMPLATE)) return;
    generateImpliedEndTagsThoroughly();
    closeTemplate();
    return;
  }
  if (t.kind == Kind::end) return;
  // Anything else ends the head. For a div start tag the rounds are inHead, afterHead, which
  // implies the body, and inBody, which inserts the div.
  pop();
  reprocessIn(Mode::afterHead);
}

void Model::inHeadNoscript(const Token& t) {
  if (t.kind == Kind::doctype) return;
  if (t.start(GUMBO_TAG_HTML)) return inBody(t);
  if (t.end(GUMBO_TAG_NOSCRIPT)) {
    pop();
    mode_ = Mode::inHead;
    return;
  }
  if (t.space() || t.kind == Kind::comment ||
      (t.kind == Kind::start && inSet(t.tag->tag, {GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META,
                                                   GUMBO_TAG_NOFRAMES, GUMBO_TAG_STYLE})))
    return inHead(t);
  if ((t.kind == Kind::start && (t.is(GUMBO_TAG_HEAD) || t.is(GUMBO_TAG_NOSCRIPT))) ||
      (t.kind == Kind::end && !t.is(GUMBO_TAG_BR)))
    return;
  // Content that may not stand here closes the noscript and is tried again in inHead, which in
  // most cases closes the head as well.
  pop();
  reprocessIn(Mode::inHead);
}

void Model::afterHead(const Token& t) {
  if (headCommon(t)) return;
  if (t.start(GUMBO_TAG_BODY)) {
    insert(*t.tag);
    // An explicit body rules out a later frameset. The implied body at the end of this method
    // leaves framesetOk_ as it was, so a frameset may still replace that one.
    framesetOk_ = Tri::no;
    mode_ = Mode::inBody;
    return;
  }
  if (t.start(GUMBO_TAG_FRAMESET)) {
    insert(*t.tag);
    mode_ = Mode::inFrameset;
    return;
  }
  if (t.kind == Kind::start &&
      inSet(t.tag->tag, {GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_META,
                         GUMBO_TAG_NOFRAMES, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE})) {
    // The head goes back on the stack for the element, and leaves it after, wherever it is.
    flushText();
    Element head = make(GUMBO_TAG_HEAD, Ns::html, nullptr);
    // Sharing the first head's id lets stackRemove find this entry even when inHead has left a
    // title or template above it. The entry is pushed directly, so its cost and the depth are
    // noted by hand.
    head.id = headId_;
    stack_.push_back(head);
    charge(1);
    noteDepth();
    inHead(t);
    stackRemove(headId_);
    return;
  }
  if (t.end(GUMBO_TAG_TEMPLATE)) return inHead(t);
  if (t.start(GUMBO_TAG_HEAD) ||
      (t.kind == Kind::end && !inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_HTML, GUMBO_TAG_BR})))
    return;
  // Any other token opens a body without attributes and is then handled inside it.
  insertImplied(GUMBO_TAG_BODY);
  reprocessIn(Mode::inBody);
}

void Model::inBody(const Token& t) {
  switch (t.kind) {
    case Kind::character:
      if (t.ch == Ch::nul) return;
      // Formatting elements that were closed too early are reopened before the text, so the text
      // lands inside them. White space does this too but does not rule out a frameset.
      reconstruct();
      insertText();
      if (t.ch == Ch::other) framesetOk_ = Tri::no;
      return;
    case Kind::comment:
      return appendComment();
    case Kind::doctype:
      return;
    case Kind::eof:
      // Mode::initial is not among the modes put on templateModes_ here, so it can stand for no
      // open template. With one open, inTemplate closes it and asks for another round.
      if (currentTemplateMode() != Mode::initial) return inTemplate(t);
      return;
    case Kind::start:
      return bodyStart(t);
    case Kind::end:
      return bodyEnd(t);
  }
}

void Model::bodyStart(const Token& t) {
  const Tag& tag = *t.tag;
  switch (tag.tag) {
    case GUMBO_TAG_HTML:
      if (hasOpen(GUMBO_TAG_TEMPLATE)) return;
      if (!stack_.empty()) mergeAttributes(stack_[0], tag);
      return;
    case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_MENUITEM: case GUMBO_TAG_LINK:
    case GUMBO_TAG_META: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_TITLE:
      return inHead(t);
    case GUMBO_TAG_BODY:
      // The depth test guards stack_[1], the body's place when there is one; after a frameset
      // another element may be there.
      if (depth() < 2 || !stack_[1].html(GUMBO_TAG_BODY) || hasOpen(GUMBO_TAG_TEMPLATE)) return;
      framesetOk_ = Tri::no;
      mergeAttributes(stack_[1], tag);
      return;
    case GUMBO_TAG_FRAMESET:
      if (depth() < 2 || !stack_[1].html(GUMBO_TAG_BODY) || framesetOk_ == Tri::no) return;
      // Whether the frameset replaces the body hangs on an input type that could not be settled.
      // The two readings give different trees, so the page is refused instead of guessing.
      if (framesetOk_ == Tri::unsure) return refuse(kTooComplexMessage);
      // Everything but the root leaves, and the body with what it holds.
      while (depth() > 1 && !stop_) pop();
      clearToMarker();
      insert(tag);
      mode_ = Mode::inFrameset;
      return;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV: case GUMBO_TAG_DL:
    case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE: case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_MENU: case GUMBO_TAG_MAIN: case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL: case GUMBO_TAG_P: case GUMBO_TAG_SECTION: case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
      closeParagraph();
      insert(tag);
      return;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
      closeParagraph();
      // Headings do not nest directly: an h2 start tag with h1 as the current element closes the
      // h1. One further down, under a span for example, stays open.
      if (!stack_.empty() && current().ns == Ns::html && isHeading(current().tag)) pop();
      insert(tag);
      return;
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
      closeParagraph();
      insert(tag);
      ignoreLF_ = true;
      framesetOk_ = Tri::no;
      return;
    case GUMBO_TAG_FORM: {
      // Outside templates one form may be open at a time, and form_ holds its id, 0 for none. A
      // form in a template is neither blocked by form_ nor recorded in it.
      if (form_ != 0 && !hasOpen(GUMBO_TAG_TEMPLATE)) return;
      closeParagraph();
      const std::uint32_t id = insert(tag).id;
      if (!hasOpen(GUMBO_TAG_TEMPLATE)) form_ = id;
      return;
    }
    case GUMBO_TAG_LI:
      // Closing the earlier item comes before closing the paragraph, since the item may hold that
      // paragraph and take it along.
      closeListItem(true);
      closeParagraph();
      insert(tag);
      return;
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
      closeListItem(false);
      closeParagraph();
      insert(tag);
      return;
    case GUMBO_TAG_PLAINTEXT:
      closeParagraph();
      insert(tag);
      lex_ = Lex::plaintext;
      lexTag_ = tag.tag;
      return;
    case GUMBO_TAG_BUTTON:
      if (inScope(GUMBO_TAG_BUTTON)) {
        // The open button is closed and the token handled again. For two button start tags in a
        // row, the second takes one round to close the first button and another to insert its own,
        // which makes them siblings.
        implicitlyClose(GUMBO_TAG_BUTTON);
        reprocess_ = true;
        return;
      }
      reconstruct();
      insert(tag);
      framesetOk_ = Tri::no;
      return;
    case GUMBO_TAG_A:
      if (lastInList(GUMBO_TAG_A) >= 0) {
        adopt(GUMBO_TAG_A);
        // adopt may leave the old link in the list, so what remains is taken off both list and
        // stack. The id is copied first because the list entry is gone after listErase.
        if (const std::ptrdiff_t left = lastInList(GUMBO_TAG_A); left >= 0) {
          const std::uint32_t id = afl_[static_cast<std::size_t>(left)].id;
          listErase(static_cast<std::size_t>(left));
          stackRemove(id);
        }
      }
      insertFormatting(tag);
      return;
    case GUMBO_TAG_NOBR:
      // Reopening comes before the scope test, since it may itself bring back a nobr that has to
      // be closed. adopt can close other formatting elements, hence the second call.
      reconstruct();
      if (inScope(GUMBO_TAG_NOBR)) {
        adopt(GUMBO_TAG_NOBR);
        reconstruct();
      }
      insert(tag);
      addFormatting(tag);
      return;
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
      reconstruct();
      insert(tag);
      // The marker keeps formatting from outside from being reopened inside the element; the
      // matching end tag clears the list back to it.
      pushMarker();
      framesetOk_ = Tri::no;
      return;
    case GUMBO_TAG_TABLE:
      // Outside quirks mode a table ends an open paragraph; in quirks mode it goes inside, one
      // level deeper.
      if (quirks_ == false) closeParagraph();
      insert(tag);
      framesetOk_ = Tri::no;
      mode_ = Mode::inTable;
      return;
    case GUMBO_TAG_AREA: case GUMBO_TAG_BR: case GUMBO_TAG_EMBED: case GUMBO_TAG_IMG: case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_KEYGEN: case GUMBO_TAG_WBR:
      reconstruct();
      insertVoid(tag);
      framesetOk_ = Tri::no;
      return;
    case GUMBO_TAG_INPUT:
      // A hidden input leaves framesetOk_ alone and a visible one sets it to no. An unsettled type
      // only lowers yes to unsure. A later letter of text still turns unsure into no, and a
      // frameset is then simply ignored instead of having the page refused.
      if (tag.unsureValue) {
        if (framesetOk_ == Tri::yes) framesetOk_ = Tri::unsure;
      } else if (!tag.typeHidden) {
        framesetOk_ = Tri::no;
      }
      reconstruct();
      insertVoid(tag);
      return;
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
      insertVoid(tag);
      return;
    case GUMBO_TAG_HR:
      closeParagraph();
      insertVoid(tag);
      framesetOk_ = Tri::no;
      return;
    case GUMBO_TAG_ISINDEX: {
      if (form_ != 0 && !hasOpen(GUMBO_TAG_TEMPLATE)) return;
      closeParagraph();
      framesetOk_ = Tri::no;
      // A small form in its place: form, hr, label with its text and an input, hr.
      insertImplied(GUMBO_TAG_FORM);
      const bool templated = hasOpen(GUMBO_TAG_TEMPLATE);
      if (!templated) form_ = current().id;
      insertImplied(GUMBO_TAG_HR);
      pop();
      insertImplied(GUMBO_TAG_LABEL);
      insertText();
      // The input takes over the attributes of the isindex tag, which is why it is made from the
      // tag and not implied.
      push(make(GUMBO_TAG_INPUT, Ns::html, &tag));
      r_.attributes += 1;  // name="isindex"
      // Two pops close the input and the label; after the second hr and its pop, the last one
      // closes the form. The stack ends as deep as it was before the form was added.
      pop();
      pop();
      insertImplied(GUMBO_TAG_HR);
      pop();
      pop();
      if (!hasOpen(GUMBO_TAG_TEMPLATE)) form_ = 0;
      return;
    }
    case GUMBO_TAG_TEXTAREA:
      rawElement(tag, Lex::rcdata);
      ignoreLF_ = true;
      framesetOk_ = Tri::no;
      return;
    case GUMBO_TAG_XMP:
      closeParagraph();
      reconstruct();
      framesetOk_ = Tri::no;
      rawElement(tag, Lex::rawtext);
      return;
    case GUMBO_TAG_IFRAME:
      framesetOk_ = Tri::no;
      rawElement(tag, Lex::rawtext);
      return;
    case GUMBO_TAG_NOEMBED:
      rawElement(tag, Lex::rawtext);
      return;
    // inTable reaches this through inBody without changing mode_, so a select found directly in a
    // table still gets the variant that table tags can close.
    case GUMBO_TAG_SELECT: {
      reconstruct();
      insert(tag);
      framesetOk_ = Tri::no;
      const bool table = mode_ == Mode::inTable || mode_ == Mode::inCaption || mode_ == Mode::inTableBody ||
                         mode_ == Mode::inRow || mode_ == Mode::inCell;
      mode_ = table ? Mode::inSelectInTable : Mode::inSelect;
      return;
    }
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP:
      if (!stack_.empty() && current().html(GUMBO_TAG_OPTION)) pop();
      reconstruct();
      insert(tag);
      return;
    case GUMBO_TAG_RB: case GUMBO_TAG_RP: case GUMBO_TAG_RT: case GUMBO_TAG_RTC: {
      // An rt or rp may stay inside an open rtc, so rtc is spared when implied end tags are
      // generated; rb and rtc spare nothing, and GUMBO_TAG_LAST stands for no exception.
      const GumboTag except = tag.tag == GUMBO_TAG_RT || tag.tag == GUMBO_TAG_RP ? GUMBO_TAG_RTC : GUMBO_TAG_LAST;
      if (inScope(GUMBO_TAG_RUBY)) generateImpliedEndTags(except);
      insert(tag);
      return;
    }
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_SVG:
      reconstruct();
      insert(tag, tag.tag == GUMBO_TAG_MATH ? Ns::math : Ns::svg);
      if (tag.selfClosing) pop();
      return;
    // Table parts, frame and head have no meaning in body content, so the tags are dropped while
    // their content is kept.
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_FRAME: case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TBODY: case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
      return;
    default:
      break;
  }
  if (isFormatting(tag.tag)) {
    insertFormatting(tag);
    return;
  }
  // Any element without a rule of its own, unknown ones included, is inserted as ordinary content.
  reconstruct();
  insert(tag);
}

void Model::bodyEnd(const Token& t) {
  const GumboTag tag = t.tag->tag;
  switch (tag) {
    case GUMBO_TAG_TEMPLATE:
      return inHead(t);
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
      if (!inScope(GUMBO_TAG_BODY)) return;
      // The body is not popped: it stays on the stack so that content after its end tag can still
      // go into it. The charge stands for a walk over the open elements.
      charge(depth());
      mode_ = Mode::afterBody;
      // An html end tag first acts as the body's, then goes to afterBody, which moves on to
      // afterAfterBody.
      if (tag == GUMBO_TAG_HTML) reprocess_ = true;
      return;
    case GUMBO_TAG_ADDRESS: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_ASIDE: case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BUTTON: case GUMBO_TAG_CENTER: case GUMBO_TAG_DETAILS: case GUMBO_TAG_DIR: case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER: case GUMBO_TAG_HEADER: case GUMBO_TAG_HGROUP: case GUMBO_TAG_LISTING: case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU: case GUMBO_TAG_NAV: case GUMBO_TAG_OL: case GUMBO_TAG_PRE: case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY: case GUMBO_TAG_UL:
      if (!inScope(tag)) return;
      implicitlyClose(tag);
      return;
    case GUMBO_TAG_FORM:
      if (hasOpen(GUMBO_TAG_TEMPLATE)) {
        if (!inScope(GUMBO_TAG_FORM)) return;
        generateImpliedEndTags();
        if (!current().html(GUMBO_TAG_FORM)) return;
        popUntilHTML(GUMBO_TAG_FORM);
      } else {
        const std::uint32_t id = form_;
        // form_ is cleared even if the form turns out not to be in scope, so a new form may start
        // after any form end tag.
        form_ = 0;
        if (id == 0 || !nodeInScope(id)) return;
        generateImpliedEndTags();
        // Only the form leaves the stack. With form and div open, its end tag removes the form
        // from beneath and the div stays open.
        stackRemove(id);
      }
      return;
    case GUMBO_TAG_P:
      if (!inButtonScope(GUMBO_TAG_P)) {
        // A paragraph end tag without an open paragraph makes an empty one: this round inserts it,
        // and the next finds it in scope and closes it.
        insertImplied(GUMBO_TAG_P);
        reprocess_ = true;
        return;
      }
      implicitlyClose(GUMBO_TAG_P);
      return;
    case GUMBO_TAG_LI:
      if (!inListScope(GUMBO_TAG_LI)) return;
      implicitlyClose(GUMBO_TAG_LI);
      return;
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
      if (!inScope(tag)) return;
      implicitlyClose(tag);
      return;
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6:
      if (!headingInScope()) return;
      generateImpliedEndTags();
      // Any heading end tag closes the nearest open heading of any level, so an h3 end tag ends an
      // h1.
      popUntil([](const Element& e) { return e.ns == Ns::html && isHeading(e.tag); });
      return;
    case GUMBO_TAG_A: case GUMBO_TAG_B: case GUMBO_TAG_BIG: case GUMBO_TAG_CODE: case GUMBO_TAG_EM: case GUMBO_TAG_FONT:
    case GUMBO_TAG_I: case GUMBO_TAG_NOBR: case GUMBO_TAG_S: case GUMBO_TAG_SMALL: case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG: case GUMBO_TAG_TT: case GUMBO_TAG_U:
      return adopt(tag);
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
      if (!inTableScope(tag)) return;
      implicitlyClose(tag);
      clearToMarker();
      return;
    case GUMBO_TAG_BR:
      // A br end tag works as a br start tag without attributes.
      reconstruct();
      insertImplied(GUMBO_TAG_BR);
      pop();
      return;
    default:
      break;
  }
  // Any other end tag closes the nearest element of its tag (every unknown tag is the same
  // tag to the parser), unless a special element comes first.
  const std::ptrdiff_t at =
      scanStack([tag](const Element& e) { return e.html(tag); }, [](const Element& e) { return e.is(kSpecial); });
  if (at < 0) return;
  const std::uint32_t id = stack_[static_cast<std::size_t>(at)].id;
  // Elements of the same tag are spared, so the element that was found is still there for
  // popUntil, which knows it by id.
  generateImpliedEndTags(tag);
  popUntil([id](const Element& x) { return x.id == id; });
}

// Characters are added to the raw element and any other token closes it. An end tag is used up by
// that; the end of the page is handled again in the mode rawElement saved.
void Model::text(const Token& t) {
  if (t.kind == Kind::character) return insertText();
  if (t.kind == Kind::eof) reprocess_ = true;
  pop();
  mode_ = original_;
}

// Takes tokens that carry no tag, after the caller has dealt with characters. A doctype falls
// through and is dropped.
void Model::otherTokens(const Token& t) {
  if (t.kind == Kind::comment) return appendComment();
  if (t.kind == Kind::eof) return inBody(t);
}

void Model::inTable(const Token& t) {
  if (t.kind == Kind::character) {
    // inTableBody and inRow pass their remaining tokens here too, so mode_ may be any of the
    // three, and the run of text must return to the right one.
    original_ = mode_;
    tableTextOther_ = false;
    reprocessIn(Mode::inTableText);
    return;
  }
  if (!t.tag) return otherTokens(t);
  const Tag& tag = *t.tag;
  if (t.kind == Kind::start) {
    switch (tag.tag) {
      case GUMBO_TAG_CAPTION:
        clearToTableContext();
        pushMarker();
        insert(tag);
        mode_ = Mode::inCaption;
        return;
      case GUMBO_TAG_COLGROUP:
        clearToTableContext();
        insert(tag);
        mode_ = Mode::inColumnGroup;
        return;
      case GUMBO_TAG_COL:
        clearToTableContext();
        insertImplied(GUMBO_TAG_COLGROUP);
        reprocessIn(Mode::inColumnGroup);
        return;
      case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: case GUMBO_TAG_THEAD: case GUMBO_TAG_TD: case GUMBO_TAG_TH:
      case GUMBO_TAG_TR:
        clearToTableContext();
        mode_ = Mode::inTableBody;
        // Missing levels are filled in one per round. A td directly in a table gets a tbody here,
        // a tr in inTableBody, and is itself inserted in inRow. A tr needs only the tbody.
        if (tag.tag == GUMBO_TAG_TD || tag.tag == GUMBO_TAG_TH || tag.tag == GUMBO_TAG_TR) {
          insertImplied(GUMBO_TAG_TBODY);
          reprocess_ = true;
        } else {
          insert(tag);
        }
        return;
      case GUMBO_TAG_TABLE:
        // Tables do not nest directly: the open one is closed and the tag starts a sibling. If
        // none could be closed, the tag is dropped.
        if (closeTable()) reprocess_ = true;
        return;
      case GUMBO_TAG_STYLE:
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_TEMPLATE:
        return inHead(t);
      case GUMBO_TAG_INPUT:
        // A hidden input stays in the table while others are moved out in front of it, so an
        // unsettled type would leave the tree open.
        if (tag.unsureValue) return refuse(kTooComplexMessage);
        if (!tag.typeHidden) break;
        insertVoid(tag);
        return;
      case GUMBO_TAG_FORM:
        if (form_ != 0 || hasOpen(GUMBO_TAG_TEMPLATE)) return;
        form_ = insert(tag).id;
        // The form is popped at once and holds no children, but form_ keeps its id, so further
        // forms are ignored until a form end tag clears it.
        pop();
        return;
      default:
        break;
    }
  } else {
    switch (tag.tag) {
      case GUMBO_TAG_TABLE:
        closeTable();
        return;
      case GUMBO_TAG_BODY: case GUMBO_TAG_CAPTION: case GUMBO_TAG_COL: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_HTML:
      case GUMBO_TAG_TBODY: case GUMBO_TAG_TD: case GUMBO_TAG_TFOOT: case GUMBO_TAG_TH: case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TR:
        return;
      case GUMBO_TAG_TEMPLATE:
        return inHead(t);
      default:
        break;
    }
  }
  // What does not belong in a table follows the body rules with foster_ set, which places it
  // before the table. The flag must fall again right after; a token that inBody hands back comes
  // through here again and sets it anew.
  foster_ = true;
  inBody(t);
  foster_ = false;
}

// Gathers a whole run of characters before deciding where it goes. One character that is not white
// space moves the entire run out of the table, so a space, an x and a space leave together, while
// white space alone stays.
void Model::inTableText(const Token& t) {
  if (t.kind == Kind::character) {
    if (t.ch == Ch::nul) return;
    if (t.ch == Ch::other) tableTextOther_ = true;
    return insertText();
  }
  if (tableTextOther_) {
    foster_ = true;
    reconstruct();
  }
  // The text has to be flushed while foster_ still holds the decision. The token that ended the
  // run then goes to the saved mode.
  flushText();
  foster_ = false;
  reprocessIn(original_);
}

void Model::inCaption(const Token& t) {
  if (t.end(GUMBO_TAG_CAPTION)) {
    if (!inTableScope(GUMBO_TAG_CAPTION)) return;
    generateImpliedEndTags();
    closeCaption();
    return;
  }
  if ((t.kind == Kind::start &&
       inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TD,
                          GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) ||
      t.end(GUMBO_TAG_TABLE)) {
    // With no caption in table scope the tag is dropped. Otherwise the caption closes and the same
    // token is handled again in the mode closeCaption leaves.
    if (!inTableScope(GUMBO_TAG_CAPTION)) return;
    closeCaption();
    reprocess_ = true;
    return;
  }
  if (t.kind == Kind::end &&
      inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML, GUMBO_TAG_TBODY,
                         GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR}))
    return;
  inBody(t);
}

void Model::inColumnGroup(const Token& t) {
  if (headCommon(t)) return;
  if (t.start(GUMBO_TAG_COL)) {
    insertVoid(*t.tag);
    return;
  }
  if (t.end(GUMBO_TAG_COLGROUP)) {
    if (!current().html(GUMBO_TAG_COLGROUP)) return;
    pop();
    mode_ = Mode::inTable;
    return;
  }
  if (t.end(GUMBO_TAG_COL)) return;
  if (t.start(GUMBO_TAG_TEMPLATE) || t.end(GUMBO_TAG_TEMPLATE)) return inHead(t);
  if (t.kind == Kind::eof) return inBody(t);
  // Outside a column group proper (in a template) the parser drops the token.
  if (!current().html(GUMBO_TAG_COLGROUP)) return;
  // Anything else ends the column group: a tr start tag closes it here, then inTable opens a tbody
  // and inTableBody the row.
  pop();
  reprocessIn(Mode::inTable);
}

void Model::inTableBody(const Token& t) {
  if (t.start(GUMBO_TAG_TR)) {
    clearToTableBodyContext();
    insert(*t.tag);
    mode_ = Mode::inRow;
    return;
  }
  if (t.start(GUMBO_TAG_TD) || t.start(GUMBO_TAG_TH)) {
    clearToTableBodyContext();
    insertImplied(GUMBO_TAG_TR);
    reprocessIn(Mode::inRow);
    return;
  }
  if (t.end(GUMBO_TAG_TBODY) || t.end(GUMBO_TAG_TFOOT) || t.end(GUMBO_TAG_THEAD)) {
    // The section named must itself be open: a thead end tag inside a tbody is dropped, not taken
    // for the tbody's.
    if (!inTableScope(t.tag->tag)) return;
    closeTableBody();
    return;
  }
  if ((t.kind == Kind::start && inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                                                   GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD})) ||
      t.end(GUMBO_TAG_TABLE)) {
    // Any open section will do here, as the token ends whichever it is and is then handled again
    // outside it.
    if (!(inTableScope(GUMBO_TAG_TBODY) || inTableScope(GUMBO_TAG_THEAD) || inTableScope(GUMBO_TAG_TFOOT))) return;
    closeTableBody();
    reprocess_ = true;
    return;
  }
  if (t.kind == Kind::end && inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_TR,
                                                GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML, GUMBO_TAG_TD, GUMBO_TAG_TH}))
    return;
  inTable(t);
}

void Model::inRow(const Token& t) {
  if (t.start(GUMBO_TAG_TH) || t.start(GUMBO_TAG_TD)) {
    clearToTableRowContext();
    insert(*t.tag);
    mode_ = Mode::inCell;
    // The marker shuts formatting from outside the cell out of it, so a bold element opened before
    // the table is not reopened in each cell.
    pushMarker();
    return;
  }
  if (t.end(GUMBO_TAG_TR)) {
    if (!inTableScope(GUMBO_TAG_TR)) return;
    closeRow();
    return;
  }
  if ((t.kind == Kind::start && inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                                                   GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) ||
      t.end(GUMBO_TAG_TABLE)) {
    if (!inTableScope(GUMBO_TAG_TR)) return;
    closeRow();
    reprocess_ = true;
    return;
  }
  if (t.end(GUMBO_TAG_TBODY) || t.end(GUMBO_TAG_TFOOT) || t.end(GUMBO_TAG_THEAD)) {
    // Both the section and a row must be in table scope. Only the row is closed here; the next
    // round closes the section in inTableBody.
    if (!inTableScope(t.tag->tag) || !inTableScope(GUMBO_TAG_TR)) return;
    closeRow();
    reprocess_ = true;
    return;
  }
  if (t.kind == Kind::end && inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                                                GUMBO_TAG_HTML, GUMBO_TAG_TD, GUMBO_TAG_TH}))
    return;
  inTable(t);
}

void Model::inCell(const Token& t) {
  if (t.end(GUMBO_TAG_TD) || t.end(GUMBO_TAG_TH)) {
    if (!inTableScope(t.tag->tag)) return;
    closeCell(t.tag->tag);
    return;
  }
  if (t.kind == Kind::start && inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY,
                                                  GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD,
                                                  GUMBO_TAG_TR})) {
    // The open cell may be a td or a th whatever the tag is. It is closed first, and the tag goes
    // on to the row rules: a td start tag after an open td gives two sibling cells.
    if (!inTableScope(GUMBO_TAG_TH) && !inTableScope(GUMBO_TAG_TD)) return;
    reprocess_ = true;
    closeCurrentCell();
    return;
  }
  if (t.kind == Kind::end &&
      inSet(t.tag->tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML}))
    return;
  if (t.kind == Kind::end &&
      inSet(t.tag->tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) {
    // The end tag must match something open outside the cell, so a stray tfoot end tag does not
    // close it.
    if (!inTableScope(t.tag->tag)) return;
    reprocess_ = true;
    closeCurrentCell();
    return;
  }
  inBody(t);
}

void Model::inSelect(const Token& t) {
  if (t.kind == Kind::character) {
    if (t.ch != Ch::nul) insertText();
    return;
  }
  if (!t.tag) return otherTokens(t);
  const GumboTag tag = t.tag->tag;
  if (t.kind == Kind::start) {
    switch (tag) {
      case GUMBO_TAG_HTML:
        return inBody(t);
      case GUMBO_TAG_OPTION:
        if (current().html(GUMBO_TAG_OPTION)) pop();
        insert(*t.tag);
        return;
      case GUMBO_TAG_OPTGROUP:
        if (current().html(GUMBO_TAG_OPTION)) pop();
        if (current().html(GUMBO_TAG_OPTGROUP)) pop();
        insert(*t.tag);
        return;
      case GUMBO_TAG_SELECT:
        // A select start tag inside a select counts as its end tag and opens nothing new.
        if (inSelectScope(GUMBO_TAG_SELECT)) closeSelect();
        return;
      case GUMBO_TAG_INPUT:
      case GUMBO_TAG_KEYGEN:
      case GUMBO_TAG_TEXTAREA:
        if (!inSelectScope(GUMBO_TAG_SELECT)) return;
        // These controls cannot be in a select: it is closed and the control is inserted after it
        // by the mode then in force.
        closeSelect();
        reprocess_ = true;
        return;
      case GUMBO_TAG_SCRIPT:
      case GUMBO_TAG_TEMPLATE:
        return inHead(t);
      default:
        // Other start tags are dropped, but their text is still added to the select.
        return;
    }
  }
  switch (tag) {
    case GUMBO_TAG_OPTGROUP:
      // An option directly inside an optgroup is closed along with it: with select, optgroup and
      // option open, both pops run and select is current again. The depth test keeps the index
      // from wrapping.
      if (current().html(GUMBO_TAG_OPTION) && depth() >= 2 && stack_[depth() - 2].html(GUMBO_TAG_OPTGROUP)) pop();
      if (current().html(GUMBO_TAG_OPTGROUP)) pop();
      return;
    case GUMBO_TAG_OPTION:
      if (current().html(GUMBO_TAG_OPTION)) pop();
      return;
    case GUMBO_TAG_SELECT:
      if (!inSelectScope(GUMBO_TAG_SELECT)) return;
      closeSelect();
      return;
    case GUMBO_TAG_TEMPLATE:
      return inHead(t);
    default:
      return;
  }
}

void Model::inSelectInTable(const Token& t) {
  const bool tablePart =
      t.tag && inSet(t.tag->tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD,
                                  GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH});
  // A table start tag closes the select without a scope test, while an end tag does so only if the
  // element it names is in table scope.
  if (t.kind == Kind::start && tablePart) {
    closeSelect();
    reprocess_ = true;
    return;
  }
  if (t.kind == Kind::end && tablePart) {
    if (!inTableScope(t.tag->tag)) return;
    closeSelect();
    reprocess_ = true;
    return;
  }
  inSelect(t);
}

// Replaces the top entry instead of adding one, so templateModes_ does not grow with the content
// of a template. A tr as the first tag in a template turns inTemplate into inTableBody, and the tr
// is then handled by that mode.
void Model::switchTemplateMode(Mode m) {
  if (!templateModes_.empty()) templateModes_.pop_back();
  templateModes_.push_back(m);
  mode_ = m;
  reprocess_ = true;
}

void Model::inTemplate(const Token& t) {
  switch (t.kind) {
    case Kind::character:
    case Kind::comment:
    case Kind::doctype:
      return inBody(t);
    case Kind::end:
      if (t.is(GUMBO_TAG_TEMPLATE)) return inHead(t);
      return;
    case Kind::eof:
      if (!hasOpen(GUMBO_TAG_TEMPLATE)) return;
      // Each round closes one template, and the end of the page is handled again for the next one
      // out; with none open it stops here.
      closeTemplate();
      reprocess_ = true;
      return;
    case Kind::start:
      break;
  }
  switch (t.tag->tag) {
    case GUMBO_TAG_BASE: case GUMBO_TAG_BASEFONT: case GUMBO_TAG_BGSOUND: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
    case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_TITLE:
      return inHead(t);
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_COLGROUP: case GUMBO_TAG_TBODY: case GUMBO_TAG_TFOOT: case GUMBO_TAG_THEAD:
      return switchTemplateMode(Mode::inTable);
    case GUMBO_TAG_COL:
      return switchTemplateMode(Mode::inColumnGroup);
    case GUMBO_TAG_TR:
      return switchTemplateMode(Mode::inTableBody);
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      return switchTemplateMode(Mode::inRow);
    default:
      // An ordinary tag settles the template on body content, so a later tr start tag in it is
      // dropped by bodyStart.
      return switchTemplateMode(Mode::inBody);
  }
}

void Model::afterBody(const Token& t) {
  if (t.space() || t.start(GUMBO_TAG_HTML)) return inBody(t);
  if (t.kind == Kind::comment) return appendComment();
  if (t.kind == Kind::doctype || t.kind == Kind::eof) return;
  if (t.end(GUMBO_TAG_HTML)) {
    mode_ = Mode::afterAfterBody;
    return;
  }
  // Content after the body's end tag returns to inBody and goes into the body, which was left on
  // the stack.
  reprocessIn(Mode::inBody);
}

void Model::inFrameset(const Token& t) {
  if (headCommon(t)) return;
  if (t.start(GUMBO_TAG_FRAMESET)) {
    insert(*t.tag);
    return;
  }
  if (t.end(GUMBO_TAG_FRAMESET)) {
    // With only the root left there is no frameset to close.
    if (current().html(GUMBO_TAG_HTML)) return;
    pop();
    // The mode changes only when the outermost frameset ends. With html and two framesets open,
    // the first end tag leaves a frameset current and the mode stays; the second leaves html.
    if (!current().html(GUMBO_TAG_FRAMESET)) mode_ = Mode::afterFrameset;
    return;
  }
  if (t.start(GUMBO_TAG_FRAME)) {
    insertVoid(*t.tag);
    return;
  }
  if (t.start(GUMBO_TAG_NOFRAMES)) return inHead(t);
}

void Model::afterFrameset(const Token& t) {
  if (headCommon(t)) return;
  if (t.end(GUMBO_TAG_HTML)) {
    mode_ = Mode::afterAfterFrameset;
    return;
  }
  if (t.start(GUMBO_TAG_NOFRAMES)) return inHead(t);
}

void Model::afterAfterBody(const Token& t) {
  if (t.kind == Kind::comment) return appendComment();
  if (t.kind == Kind::doctype || t.space() || t.start(GUMBO_TAG_HTML))
    return inBody(t);
  if (t.kind == Kind::eof) return;
  reprocessIn(Mode::inBody);
}

void Model::afterAfterFrameset(const Token& t) {
  if (t.kind == Kind::comment) return appendComment();
  if (t.kind == Kind::doctype || t.space() || t.start(GUMBO_TAG_HTML))
    return inBody(t);
  if (t.start(GUMBO_TAG_NOFRAMES)) return inHead(t);
}

// Content inside svg or math. dispatch comes here only when the current element is foreign, so the
// stack is not empty. A nul is kept as text here, unlike in inBody, and does not affect
// framesetOk_.
void Model::foreign(const Token& t) {
  switch (t.kind) {
    case Kind::character:
      insertText();
      if (t.ch == Ch::other) framesetOk_ = Tri::no;
      return;
    case Kind::comment:
      return appendComment();
    case Kind::doctype:
    case Kind::eof:
      return;
    default:
      break;
  }
  const Tag& tag = *t.tag;
  if (t.kind == Kind::start) {
    if (breaksOutOfForeign(tag)) {
      std::uint64_t k = 0;
      // An HTML tag that cannot be foreign closes at least the current element, then more until an
      // HTML element or an integration point is current. With body, svg and g open, a div start
      // tag pops g and svg, is charged 2, and is handled again in the body.
      do {
        pop();
        ++k;
      } while (!stack_.empty() && !stop_ && !(current().mathText || current().htmlPoint || current().ns == Ns::html));
      charge(k);
      reprocess_ = true;
      return;
    }
    // The new element takes the namespace of its parent. A trailing slash really closes it here,
    // whereas on an ordinary HTML element it has no such effect.
    insert(tag, current().ns);
    if (tag.selfClosing) pop();
    return;
  }
  // An end tag closes the nearest element of that name, looking through foreign elements
  // only; past them the rules of the insertion mode decide.
  std::uint64_t k = 0;
  // The root at index 0 is left out of the search. With html, body, svg and g open, an end tag
  // matching neither g nor svg looks at three elements, stops at body and is charged 3.
  for (std::size_t i = stack_.size() - 1; i > 0; --i) {
    ++k;
    const Element& e = stack_[i];
    if (i != stack_.size() - 1 && e.ns == Ns::html) break;
    // Names are compared without regard to case, as a foreign name may hold capitals that the page
    // writes differently.
    if (scan::equalsIgnoreCase(e.name, scan::originalName(tag.original))) {
      charge(k);
      // The id is copied because popping destroys the element that e refers to.
      const std::uint32_t id = e.id;
      popUntil([id](const Element& x) { return x.id == id; });
      return;
    }
  }
  charge(k);
  byMode(mode_, t);
}

}  // namespace quorvan::parse::markup
