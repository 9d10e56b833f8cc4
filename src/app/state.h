#pragma once
// The front end's whole state and the operations on it. The views, the run loop, the loaders
// and the pickers are methods of App, each defined in the file of its own concern.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browser.h"
#include "app/drafts.h"
#include "app/find.h"
#include "app/key_table.h"
#include "app/modal.h"
#include "app/operation.h"
#include "app/palette.h"
#include "app/pictures.h"
#include "app/post_cache.h"
#include "app/search_list.h"
#include "app/prefetch.h"
#include "app/store_state.h"
#include "app/worker.h"
#include "client/client.h"
#include "core/records.h"
#include "store/store.h"
#include "term/frame_writer.h"
#include "term/input_decoder.h"
#include "term/terminal_facts.h"
#include "term/terminal_seam.h"

namespace quorvan::app {

// What the screen shows: a topic list, one topic, the private messages, an activity tab, or
// the help page.
enum class View { topics, topic, messages, activity, help };

// Which topic list "topics" shows: one of the site's lists, or the results of a search.
enum class ListKind { latest, featured, footprints, forum, search };

// Bytes read at most per burst by the run loop and the pickers (the editor reads 64).
inline constexpr std::size_t kBurstSize = 256;
inline constexpr std::size_t kEditorBurstSize = 64;

// The smallest window the screen is laid out for; a smaller one shows only a notice of it.
inline constexpr std::int64_t kMinWidth = 40;
inline constexpr std::int64_t kMinHeight = 10;

// How long a clipboard program may take before it is ended and the copy counts as failed.
inline constexpr std::chrono::milliseconds kClipboardTimeLimit{2000};

struct ActivityTab {
  std::string_view digit;
  std::string_view key;
  std::string_view label;
};
extern const ActivityTab activityTabs[4];

struct App {
  // The status line keeps at most this many cells of text (or the terminal's width if wider).
  static constexpr std::int64_t kStatusCells = 1024;

  client::Client* siteClient = nullptr;
  View view = View::topics;
  std::vector<core::Topic> topics;
  std::vector<core::Message> messages;
  std::vector<core::ActivityItem> activity;
  std::string activityTab;
  ListKind listKind = ListKind::latest;
  std::string forumID;
  std::string forumName;
  // The page and forum that the list in `topics` was loaded for (its kind is listKind): a load
  // that fails puts page, forumID and forumName back to them, so the header tells the truth.
  struct ListPlace {
    std::int64_t page = 1;
    std::string forumID;
    std::string forumName;
  } shownList;
  core::Topic topic;
  std::vector<core::Post> posts;
  std::vector<std::int64_t> floorStarts;
  std::vector<std::int64_t> messageStarts;
  std::vector<std::int64_t> messageEnds;
  std::vector<std::int64_t> itemStarts;
  std::vector<std::int64_t> itemEnds;
  std::int64_t lineCount = 0;
  std::optional<View> backView;  // where back returns from a topic; empty when nowhere
  std::int64_t backSel = 0;
  std::int64_t backScroll = 0;
  std::optional<View> helpPrevView;  // the view help was opened from
  std::int64_t helpPrevSel = 0;
  std::int64_t helpPrevScroll = 0;
  std::int64_t sel = 0;
  std::int64_t page = 1;
  std::int64_t scroll = 0;
  std::string status;
  bool loading = false;
  std::int64_t width = 0;   // columns the screen is laid out for: the window's, at least kMinWidth
  std::int64_t height = 0;  // rows, at least kMinHeight
  // The window as the terminal last reported it (0 before the first look). When it is smaller
  // than the minimum, frames show only a notice of the size needed, the editor and the pickers
  // draw nothing, and the layout and the keys go on at the minimum size.
  std::int64_t windowWidth = 0;
  std::int64_t windowHeight = 0;
  Palette palette = kDarkPalette;  // the colours of every view, chosen at launch
  // Whether the terminal's answer about its background (OSC 11) picks the palette when it
  // comes: nothing else decided it at launch (app/palette.h, choosePalette).
  bool paletteFromTerminal = false;
  // What the local store adds: the stored copies shown, offline, read states, waiting writes,
  // one-time notices (app/store_state.h).
  StoreState local;

  term::Terminal term;  // not part of the view state: the terminal seam (New sets term::realTerminal())
  // The keyboard's events, read through term: the run loop, the editor and the pickers all
  // read from this one decoder (runModal).
  term::InputDecoder input;
  // Drawn over a fresh frame after a resize: the open modal parts (the editor's box, a picker's
  // rows), each above the one it was opened from (runModal lays them on).
  std::function<void()> drawOverlay;
  std::chrono::milliseconds clipboardTimeLimit = kClipboardTimeLimit;  // not view state: the copy's time limit
  BrowserSettings browser;  // not view state: $BROWSER and the terminal browsers, set at launch
  // How the user stops a waiting operation (Run sets the keyboard's, on input and term, when
  // none is set).
  std::shared_ptr<const core::StopProbe> stopKeys;
  store::Store store;  // the local store; closed (reads nothing, writes nothing) when there is none
  PostLinesCache postCache;  // wrapped post bodies and headers, reused while they stay valid
  // Moved on by setPosts: the next layout then compares every post's text with the cached one.
  // Between moves a layout compares in full only the posts it shows; a post whose text was
  // edited in place to one of the same length, off the screen, needs the move.
  std::uint64_t postsRevision = 0;
  // The content rows on screen as the last layout made them (scroll onwards, at most
  // viewportHeight() of them): what frame() draws.
  std::vector<std::string> shownLines;
  // The frame last written, so that the next one writes only what changed (render). A whole
  // frame comes after frames.forget(): a resize, the terminal back from a browser, Ctrl+L.
  // Whoever draws over the frame (the editor's box, a picker's rows) forgets those rows.
  term::FrameWriter frames;
  // The next page of the topic list, fetched ahead while the keyboard is idle (app/prefetch.h).
  Prefetch prefetch;
  // Text typed for posts that were not posted, per target, for the whole run (app/drafts.h).
  Drafts drafts;
  // What the terminal answered to the start-up questions (Run asks them): its background colour
  // may choose the palette (paletteFromTerminal); the pictures' way of drawing and their
  // cells' shape are read from it.
  term::TerminalFacts terminalFacts;
  // The find in the open view (app/find.h): n and N step through its hits while it lasts.
  FindState find;
  // The words and the local hits of the search list (app/search_list.h).
  SearchList search;
  // The pictures of the open topic (app/pictures.h).
  PictureState pictures;
  // The background thread (app/worker.h): its completions are taken by runModal on a wake
  // event. Last, so that it is joined before anything it might reach goes away.
  Worker worker;

  // ---- state helpers ----
  std::int64_t selCount() const;
  std::int64_t viewportHeight() const;
  bool tooSmall() const;
  void clampScroll();
  void scrollBy(std::int64_t n);
  void scrollBottom();
  void scrollToPost(std::int64_t i);
  void setStatus(std::string s);
  // Replaces the open topic's posts and moves postsRevision.
  void setPosts(std::vector<core::Post> p);

  // ---- screen ----
  // The layout step: the view's lines counted (lineCount), their places recorded (floorStarts,
  // the line ranges of the lists), scroll brought into range, and the rows on screen made
  // (shownLines). Whatever moves the selection or the scroll by lines uses what it left.
  void layout();
  // One whole frame: header, the rows of the last layout with the scrollbar, status, key hints.
  std::string frame() const;
  // The same frame as the text of its rows, top to bottom (empty for a window too small).
  std::vector<std::string> frameRows() const;
  // layout(), then what changed since the frame last written (all of it after frames.forget()),
  // in one write inside synchronized output.
  void render();
  // The next render writes the whole frame.
  void redrawAll() { frames.forget(); }
  std::vector<std::string> buildLines();
  std::vector<std::string> helpLines() const;
  std::string helpText() const;
  std::string topicListTitle() const;
  std::int64_t contentWidth() const;
  std::vector<std::string> topicLines();
  std::vector<std::string> activityLines();
  std::vector<std::string> messageLines();
  std::vector<std::string> postLines();
  // The topic view for layout(): topicLayout brings postCache up to date (the posts on the
  // given number of rows from scroll compared in full, every post when rows is negative) and
  // fills floorStarts; topicLine is then line k, valid until the next topicLayout.
  void topicLayout(std::int64_t rows);
  std::string_view topicLine(std::int64_t k);
  // The topic view's wrapping of posts about to replace posts, made while their load can still
  // be stopped (in a long topic it is most of what the open takes after the download): nullopt
  // when stop asked to stop on the way. adoptWrapped hands it to postCache once they are shown.
  std::optional<PostLinesCache> wrapAhead(const std::vector<core::Post>& incoming, const Context& stop) const;
  void adoptWrapped(PostLinesCache wrapped);
  std::size_t postAtLine(std::int64_t line) const;
  // A post's shown lines with its pictures' rows (body, pictureStart).
  void finishBody(PostLinesCache::Entry& e);
  // Counts the rows of a post's pictures as they stand; true when its rows changed.
  bool countPictureRows(PostLinesCache::Entry& e);

  // ---- pictures (pictures_view.cpp) ----
  // The way pictures are drawn now: off when they are off, hidden or the run is a demo; until
  // the terminal has answered, character cells.
  image::DrawMode pictureMode();
  // The rows a picture takes in the view now: its box's, one for the reason it failed, none
  // while it is not in.
  int pictureRowCount(const std::string& url);
  // Its rows as view lines (cells as they are drawn; blank rows for kitty and sixels).
  std::vector<std::string> pictureLines(const std::string& url, int rows);
  // After a layout of the topic view: the pictures drawn outside the text noted (spots), and
  // loads handed to the worker, those on screen first.
  void schedulePictures(std::int64_t rows);
  // What goes to the terminal after the frame: placements of the last frame taken away, those
  // of this one made, sixels drawn.
  std::string pictureGraphics();
  // Whether the pictures of this layout stand elsewhere than those the screen shows.
  bool picturesMoved() const;
  // Takes every kitty placement off the screen (before the editor or a picker draws).
  void hidePictureGraphics();
  // The topic's loads stopped and its pictures forgotten (leaving the topic).
  void leavePictures();
  void togglePictures();

  // ---- site links ----
  std::string baseURL() const;
  std::string absoluteURL(std::string_view link) const;
  std::string absoluteURLRefs(std::string_view text) const;

  // ---- run loop and keys ----
  Status Run(const Context& ctx);
  Status runLoop(const Context& ctx);  // Run's loop, on whatever terminal `term` is
  // Reads and hands over events until the part closes (no error) or a read fails (its error).
  // The terminal's answers go to terminalFacts; a wake event takes the worker's finished work.
  Status runModal(const ModalPart& part);
  void refreshSize();
  void redrawForResize();  // refreshSize, a whole frame, drawOverlay
  // One answer of the terminal into terminalFacts; true when it changed the palette (a light
  // or dark background, told while paletteFromTerminal), which then wants a whole frame.
  bool noteReply(const term::TerminalReply& reply);
  // One event of the key map (the key table's views): close is a quit.
  Step handleEvent(const Context& ctx, const term::InputEvent& e);
  // One burst of bytes taken as one whole read, its events handed to handleEvent; true on a quit.
  bool handleInput(const Context& ctx, std::string_view burst);
  // True when the burst begins with a mouse-wheel report, which then scrolls.
  bool handleMouse(std::string_view burst);
  // The entry of the view shown on the screen's row (1-based), as the last layout laid it out:
  // a list's entry by any of its rows, a topic's floor by its header row; nullopt elsewhere.
  std::optional<std::int64_t> entryAtRow(std::int64_t row) const;
  // A click in the views (mouse.cpp): the left button pressed, no modifier, on an entry selects
  // it, and on the list entry selected gives KeyAction::open, for the key map to carry out.
  std::optional<KeyAction> clickAction(const term::MouseReport& m);
  void openHelp();
  void closeHelp();
  void moveSel(std::int64_t step);
  void ensureVisible();
  void nextPage(const Context& ctx);
  // The page after the list shown; whether it is still to be fetched ahead (prefetch on, a
  // list page shown, online, not fetched ahead already); the fetch ahead submitted to the
  // worker; and a page of a list from the fetch ahead (done, or awaited while it runs) or
  // else from the site.
  ListPage nextListPage() const;
  bool prefetchWanted() const;
  void prefetchNextPage();
  Result<std::vector<core::Topic>> fetchTopicList(const Context& ctx, const ListPage& p);
  void prevPage(const Context& ctx);

  // ---- find in the open view (find.cpp) ----
  // Asks for a text and goes to the first item at or after the current one that holds it.
  void promptFind();
  // Goes to the text asked for (the status says which hit, or that there is none).
  void startFind(std::string needle);
  // n (forward) and N: the next or previous hit, round at either end.
  void stepFind(bool forward);
  void endFind();
  // What the find was made in: the view, and for a topic its id and posts revision. A find
  // whose scope is no longer the screen's is over.
  std::string findScope() const;
  // The keys an active find takes before the key map (n, N, Esc); true when it took e.
  bool findKey(const term::InputEvent& e);

  // ---- search (search.cpp) ----
  // Asks for words and loads the search list for them.
  void promptSearch(const Context& ctx);
  // The search list's page: the site's results (the first page followed by the store's
  // hits the site did not give), or the store's alone offline or when the site cannot be
  // reached.
  // False when nothing new is shown (the load failed or was stopped; the status says so).
  bool loadSearch(const Context& ctx);
  // The store's hits for the words, as list entries with the floors they open at.
  std::vector<store::SearchHit> localHits(const std::string& words);

  // ---- site operations ----
  // The context of one client call, stoppable with the stop keys (app/operation.h).
  Operation startOperation(const Context& ctx) const { return Operation(ctx, stopKeys); }
  // The status after a failed operation: "已取消" when the user stopped it, else prefix and
  // the error's message.
  void setFailure(const Operation& op, std::string_view prefix, const Error& e);
  // A load the site answered: a run that fell offline is back online, and is told so.
  void siteAnswered();
  // The run fell offline and the site still cannot be reached: a failed load ends as one
  // read offline.
  bool stillOffline() const { return local.fellOffline && local.unreachable; }

  // ---- loading and navigation ----
  void loadTopicList(const Context& ctx, ListKind kind);
  void loadTopics(const Context& ctx);
  void checkin(const Context& ctx);
  void loadMessages(const Context& ctx);
  void loadActivity(const Context& ctx, const std::string& tab);
  void openSelected(const Context& ctx);
  void openTopicID(const Context& ctx, const std::string& id, std::int64_t floor);
  void reload(const Context& ctx);
  void back(const Context& ctx);
  // The floors a topic named but did not send along (API mode), after a fresh load: fetched on
  // the worker a batch at a time (app/more_floors.cpp), each batch put among the floors of the
  // topic on screen when it comes; floors that failed to load (failed of them already) are told
  // on the status line. A new load of a topic stops what is still to come.
  void fetchMoreFloors(const std::vector<core::PostRef>& more, std::int64_t failed);
  void takeMoreFloors(const std::string& id, std::size_t asked, Result<client::PostBatch> batch);
  void stopMoreFloors();

  // ---- the local store: stored copies (stored_copies.cpp) ----
  // The read state of a topic as this run knows it, else as the store has it.
  std::optional<store::ReadState> readStateOf(const std::string& id);
  // The floors a list entry has gained since the user read it (nothing for one never read).
  std::optional<std::int64_t> newFloorsOf(const core::Topic& entry) const;
  // " · 本地副本 " and the copy's age while the view shows a stored copy, else empty.
  std::string storedMark() const;
  // Each puts the stored copy of what is about to load on screen (not when that is on screen
  // already, as for a reload) and says whether there was one.
  bool showStoredList(ListKind kind);
  bool showStoredMessages();
  bool showStoredActivity(const std::string& tab);
  std::optional<store::StoredTopic> storedTopic(const std::string& id);
  // Offline, a load ends with the stored copy shown (loaded: its usual status) or without one.
  void endOffline(bool stored, const std::string& loaded, std::string_view missing);
  // The read states of the entries of the list shown, from the store.
  void keepListReads();
  // A fresh load is kept in the store (after the frame) and stops being a stored copy.
  void keepList();
  void keepMessages();
  void keepActivity();
  void keepTopic();
  // The stored copy of the open topic was read as it is (offline, or its fetch failed).
  void markTopicRead();

  // ---- the local store: writes and notices (store_writes.cpp) ----
  void queueStoreWrite(StoreWrite write);
  // The posts of that revision: those on screen, or those held for a write that waits; null
  // when neither.
  const std::vector<core::Post>* postsOfRevision(std::uint64_t revision) const;
  // A failed store read or write: the user is told of the first one of the run.
  void noteStoreTrouble(const Error& e);
  // After each frame of the views: the floor of a topic just left is saved, the waiting
  // writes are made, and the notices shown (with a frame of their own).
  void afterFrame();
  // A step of the local search's index (Store::indexPending) while floors wait for it.
  void indexStep();
  // Notes the topic on screen and its floor; one left since the last call (or every one, when
  // quitting) has its floor saved.
  void trackReading(bool quitting = false);
  void flushStoreWrites();
  // At the end of the run: the topic on screen counts as left, and every write is made.
  void finishStore();

  // ---- permalinks ----
  std::string permalink(const std::string& topicID) const;
  std::string floorPermalink(const std::string& topicID, std::int64_t floor) const;
  // The link of the selected item (the topic, the floor, the activity entry), as y copies it and
  // w opens it; empty when there is none.
  std::string selectedLink() const;
  void copyPermalink(const Context& ctx);
  // Opens the selected link in the browser: a terminal browser gets the terminal until it ends.
  void openInBrowser(const Context& ctx);

  // ---- pickers ----
  std::pair<std::string, bool> chooseEmoji();
  // The site's forums for a picker; nullopt (with the status set) when the load failed or stopped.
  std::optional<std::vector<core::Forum>> loadForums(const Context& ctx);
  std::pair<core::Forum, bool> chooseForum(const std::vector<core::Forum>& forums, const std::string& title);
  void promptForumFilter(const Context& ctx);

  // ---- line editor ----
  // The text and true on Enter; an empty text and false on Esc or a read error.
  std::pair<std::string, bool> editBuffer(const std::string& title, std::u32string initial, bool multiLine);
  // As editBuffer, but the text is the buffer however the editor ended (Esc and a read error
  // too), so that what was typed can be kept as a draft; the flag is true only on Enter.
  std::pair<std::string, bool> editText(const std::string& title, std::u32string initial, bool multiLine);
  std::pair<std::string, bool> editLines(const std::string& title, bool multiLine);
  std::pair<std::string, bool> editLinesPre(const std::string& title, std::string_view prefill, bool multiLine);
  // An error of the user's own editor (Ctrl+O), shown in the editor's hint row until the next key.
  std::string editorNotice;
  void drawEditor(const std::string& title, std::u32string_view buf, std::int64_t cursor, bool multiLine, bool preview);
  void clearEditor();

  // ---- prompts ----
  void promptReply(const Context& ctx);
  void promptNewTopic(const Context& ctx);
  void promptMessage(const Context& ctx);
  void promptJumpFloor();

  // ---- drafts (through `drafts`, written through to `store`) ----
  std::optional<store::Draft> findDraft(store::DraftKind kind, std::string_view target);
  // Keeps what was typed for the target; a draft without text clears it. Says whether the store
  // took it (app/drafts.h: a refusal is held and tried again).
  DraftWrite keepDraft(const store::Draft& d);
  void clearDraft(store::DraftKind kind, std::string_view target);
};

App New(client::Client& c);

// The left button pressed with no modifier: the one report that clicks (a terminal that
// reports Shift with a click leaves the selection to the terminal).
bool plainLeftPress(const term::MouseReport& m);

// Free helpers of the views and the navigation.
std::string activityTabTitle(std::string_view key);
std::string valueOr(std::string_view s, std::string_view fallback);
// The key hints (" · " between them) within room cells: whole hints are dropped from the end,
// the least needed, but "? 帮助" and "q 退出" always stay.
std::string fitHints(std::string_view hints, int room);
std::pair<std::int64_t, std::int64_t> scrollbarFor(std::int64_t rows, std::int64_t lines, std::int64_t scroll);
std::string relTime(const core::Time& t);
// relTime against a given clock reading; relTime reads the clock itself.
std::string relTimeAt(const core::Time& t, const core::Time& now);
std::vector<std::string> postParagraphs(std::string_view text);
std::string linkifyLine(std::string_view line, std::string_view base);
// The front end's topic link, for opening list and activity entries by their URL. The text is
// searched, not parsed, so site paths, full links and links with odd schemes give their id
// the same way: the id runs from the first "/topic/" to the next "?", "&", "#" or "/", the
// floor is the whole decimal after the first "floor=" up to the next "&" or "#".
// The page readers have their own topicRefFromURL (parse/dom.h), with other rules on purpose:
// they parse the link as a URL, as pages give it, and keep only the digits of the id.
struct TopicRef {
  std::string id;
  std::int64_t floor = 0;
};
TopicRef topicRefFromURL(std::string_view link);
core::Topic mergeTopic(const core::Topic& base, const core::Topic& fetched);
std::int64_t floorToIndex(const std::vector<core::Post>& posts, std::int64_t floor);
// The status after floors of a topic could not be loaded.
inline constexpr std::string_view kSomeFloorsFailed = "部分楼层加载失败";
// The error message of a clipboard program that ran out of time.
extern const std::string_view kClipboardTimedOut;
// The first of wl-copy, xclip and xsel that takes the text; a program that runs out of time
// ends the search with kClipboardTimedOut.
Status writeClipboard(const std::string& text, std::chrono::milliseconds limit = kClipboardTimeLimit);
Status runClipboard(const std::string& program, const std::vector<std::string>& args, const std::string& text,
                    std::chrono::milliseconds limit = kClipboardTimeLimit);
extern const std::vector<std::string_view> emojiChoices;

}  // namespace quorvan::app
