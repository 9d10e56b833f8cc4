// The background worker: jobs run on its thread in order, their completions only where and when
// they are taken; groups cancel; the run loop takes finished work on a wake event between reads
// and joins the worker on its way out; the client's turn keeps a foreground call stoppable while
// a job holds the session. Jobs are fakes that wait on latches and stop tokens: nothing here
// waits for a time.
#include "app/worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/operation.h"
#include "app/state.h"
#include "client/client.h"
#include "fake_terminal.h"
#include "support/fake_site.h"
#include "support/keyboard.h"
#include "support/wakes.h"

namespace quorvan::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeInput;
using testing::FakeTerminal;
using testing::testApp;

using testing::kJSON;

using testing::Wakes;

// A gate a job waits at until the test opens it, or until the job is stopped.
class Gate {
 public:
  void open() {
    {
      const std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // True when opened, false when stopped first.
  bool pass(std::stop_token stop) {
    std::unique_lock lock(m_);
    return cv_.wait(lock, stop, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable_any cv_;
  bool open_ = false;
};

TEST(Worker, CompletionsRunInOrderOnlyWhenTakenOnTheTakersThread) {
  Worker w;
  Wakes wakes;
  w.setWake(wakes.hook());
  std::vector<int> applied;
  std::vector<std::thread::id> jobThreads;
  std::vector<std::thread::id> completionThreads;
  for (int i = 1; i <= 3; ++i) {
    w.submit("list", [&, i](const Context&, std::stop_token) -> Worker::Completion {
      jobThreads.push_back(std::this_thread::get_id());  // only the worker's thread writes it
      return [&, i] {
        applied.push_back(i);
        completionThreads.push_back(std::this_thread::get_id());
      };
    });
  }
  wakes.waitFor(3);
  EXPECT_TRUE(applied.empty());  // nothing happens to the state until the run loop takes it
  EXPECT_EQ(w.takeFinished(), 3u);
  EXPECT_EQ(applied, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(jobThreads.size(), 3u);
  EXPECT_NE(jobThreads[0], std::this_thread::get_id());
  EXPECT_EQ(jobThreads[1], jobThreads[0]);  // one thread for every job
  EXPECT_EQ(completionThreads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
  EXPECT_EQ(w.takeFinished(), 0u);
}

TEST(Worker, CancellingAGroupStopsItsRunningJobAndDropsItsWaitingOnes) {
  Worker w;
  Wakes wakes;
  w.setWake(wakes.hook());
  std::latch started(1);
  Gate never;
  bool runningStopped = false;
  bool contextCancelled = false;
  bool waitingRan = false;
  std::vector<std::string> applied;
  w.submit("topic 7", [&](const Context& ctx, std::stop_token stop) -> Worker::Completion {
    started.count_down();
    runningStopped = !never.pass(stop);
    contextCancelled = ctx.cancelled();
    return [&] { applied.push_back("picture 1"); };
  });
  w.submit("topic 7", [&](const Context&, std::stop_token) -> Worker::Completion {
    waitingRan = true;
    return [&] { applied.push_back("picture 2"); };
  });
  w.submit("list", [&](const Context&, std::stop_token) -> Worker::Completion {
    return [&] { applied.push_back("next page"); };
  });
  started.wait();
  w.cancel("topic 7");
  wakes.waitFor(1);  // the list's job ran after the stopped one
  EXPECT_EQ(w.takeFinished(), 1u);
  EXPECT_EQ(applied, std::vector<std::string>{"next page"});
  EXPECT_TRUE(runningStopped);
  EXPECT_TRUE(contextCancelled);
  EXPECT_FALSE(waitingRan);
  EXPECT_EQ(wakes.count(), 1);
}

TEST(Worker, ACompletionOfACancelledGroupIsDroppedWhenItArrivesAndWhenItWaits) {
  Worker w;
  Wakes wakes;
  w.setWake(wakes.hook());
  std::vector<std::string> applied;

  // Finished and waiting to be taken when its group is cancelled.
  w.submit("topic 7", [&](const Context&, std::stop_token) -> Worker::Completion {
    return [&] { applied.push_back("taken too late"); };
  });
  wakes.waitFor(1);
  w.cancel("topic 7");
  EXPECT_EQ(w.takeFinished(), 0u);

  // Still running when its group is cancelled, and heedless of it: what it gives back after
  // the cancel goes nowhere.
  std::latch started(1);
  std::latch go(1);
  w.submit("topic 7", [&](const Context&, std::stop_token) -> Worker::Completion {
    started.count_down();
    go.wait();
    return [&] { applied.push_back("arrived after the cancel"); };
  });
  w.submit("list", [&](const Context&, std::stop_token) -> Worker::Completion {
    return [&] { applied.push_back("next page"); };
  });
  started.wait();
  w.cancel("topic 7");
  go.count_down();
  wakes.waitFor(2);  // the list's job comes after the heedless one: that one has ended
  EXPECT_EQ(w.takeFinished(), 1u);
  EXPECT_EQ(applied, std::vector<std::string>{"next page"});

  // A group cancelled by a completion: its completions still to come in the same take are dropped.
  w.submit("a", [&](const Context&, std::stop_token) -> Worker::Completion {
    return [&] {
      applied.push_back("leaves topic 8");
      w.cancel("topic 8");
    };
  });
  w.submit("topic 8", [&](const Context&, std::stop_token) -> Worker::Completion {
    return [&] { applied.push_back("picture of topic 8"); };
  });
  wakes.waitFor(4);
  EXPECT_EQ(w.takeFinished(), 1u);
  EXPECT_EQ(applied.back(), "leaves topic 8");
}

TEST(Worker, StopCancelsAJobStillBlockedAndJoins) {
  std::latch started(1);
  Gate never;
  bool stopped = false;
  bool queuedRan = false;
  bool applied = false;
  {
    Worker w;
    w.submit("topic", [&](const Context& ctx, std::stop_token stop) -> Worker::Completion {
      started.count_down();
      stopped = !never.pass(stop) && ctx.cancelled();
      return [&] { applied = true; };
    });
    w.submit("topic", [&](const Context&, std::stop_token) -> Worker::Completion {
      queuedRan = true;
      return {};
    });
    started.wait();
    w.stop();  // returns once the thread has ended: the job saw its stop
    EXPECT_TRUE(stopped);
    EXPECT_EQ(w.takeFinished(), 0u);

    // Stopped, it takes jobs again; its destructor stops a blocked one the same way.
    std::latch again(1);
    w.submit("topic", [&](const Context&, std::stop_token stop) -> Worker::Completion {
      again.count_down();
      never.pass(stop);
      return [&] { applied = true; };
    });
    again.wait();
  }
  EXPECT_FALSE(queuedRan);
  EXPECT_FALSE(applied);
}

TEST(Worker, AJobThatThrowsThrowsWhereItsCompletionIsTaken) {
  Worker w;
  Wakes wakes;
  w.setWake(wakes.hook());
  w.submit("x", [](const Context&, std::stop_token) -> Worker::Completion { throw std::runtime_error("解码失败"); });
  wakes.waitFor(1);
  EXPECT_THROW(w.takeFinished(), std::runtime_error);
}

// ---- in the run loop ----

// The fake terminal with a wake: a read marked kWake waits until the worker has woken the
// terminal, then gives the wake notice; hooks run when a read begins.
constexpr std::string_view kWake = "<wake>";

struct WakingTerminal {
  FakeTerminal fake;
  Wakes wakes;
  int wakesSeen = 0;
  std::deque<std::function<void()>> beforeReads;  // one per read, run as it begins (if any)

  term::Terminal seam() {
    term::Terminal t = fake.seam();
    t.wake = wakes.hook();
    t.readBurst = [this, inner = t.readBurst](std::size_t max) -> Result<term::Input> {
      if (!beforeReads.empty()) {
        if (beforeReads.front()) beforeReads.front()();
        beforeReads.pop_front();
      }
      if (!fake.bursts.empty() && fake.bursts.front().bytes == kWake) {
        fake.bursts.pop_front();
        wakes.waitFor(++wakesSeen);
        return term::Input{"", false, true};
      }
      return inner(max);
    };
    return t;
  }
};

class WorkerInTheRunLoop : public ::testing::Test {
 protected:
  std::unique_ptr<client::Client> c = client::NewDemo(client::DefaultConfig());
  WakingTerminal term;
  App a = [this] {
    App app = testApp(*c, term.fake);
    app.term = term.seam();
    return app;
  }();
  Context ctx = Context::background();
};

TEST_F(WorkerInTheRunLoop, AResultIsTakenBetweenReadsAndDrawn) {
  Gate release;
  std::thread::id appliedOn;
  a.worker.submit("list", [&](const Context&, std::stop_token stop) -> Worker::Completion {
    release.pass(stop);
    return [&] {
      appliedOn = std::this_thread::get_id();
      a.setStatus("后台已完成");
    };
  });
  std::size_t framesBeforeWake = 0;
  term.fake.bursts = {FakeInput("j"), FakeInput(std::string(kWake)), FakeInput("q")};
  term.beforeReads = {nullptr, [&] {
                        // After "j" and its frame: the job may finish now.
                        framesBeforeWake = term.fake.writes.size();
                        EXPECT_EQ(term.fake.written.find("后台已完成"), std::string::npos);
                        release.open();
                      }};
  ASSERT_TRUE(a.runLoop(ctx));
  EXPECT_EQ(appliedOn, std::this_thread::get_id());
  EXPECT_EQ(a.sel, 1);  // the key before it was handled as usual
  ASSERT_GT(term.fake.writes.size(), framesBeforeWake);
  EXPECT_NE(term.fake.writes[framesBeforeWake].find("后台已完成"), std::string::npos);  // the frame the wake drew
}

TEST_F(WorkerInTheRunLoop, TheEditorKeepsItsBoxOnAWake) {
  bool applied = false;
  std::size_t writesAtWake = 0;
  term.fake.bursts = {FakeInput("a"), FakeInput(std::string(kWake)), FakeInput("b"), FakeInput("\r")};
  term.beforeReads = {nullptr, [&] {
                        a.worker.submit("x", [&](const Context&, std::stop_token) -> Worker::Completion {
                          return [&] {
                            applied = true;
                            writesAtWake = term.fake.writes.size();
                          };
                        });
                      },
                      [&] { EXPECT_EQ(term.fake.writes.size(), writesAtWake) << "nothing drawn after the wake"; }};
  a.worker.setWake(a.term.wake);
  const auto [text, ok] = a.editLines("回复", false);
  EXPECT_TRUE(ok);
  EXPECT_EQ(text, "ab");
  EXPECT_TRUE(applied);
}

TEST_F(WorkerInTheRunLoop, TheRunLoopStopsAndJoinsTheWorkerOnItsWayOut) {
  std::latch started(1);
  Gate never;
  bool applied = false;
  bool stopped = false;
  a.worker.submit("topic", [&](const Context&, std::stop_token stop) -> Worker::Completion {
    started.count_down();
    stopped = !never.pass(stop);
    return [&] { applied = true; };
  });
  started.wait();
  term.fake.bursts = {FakeInput("q")};
  ASSERT_TRUE(a.runLoop(ctx));
  EXPECT_TRUE(stopped);  // read after the join: the job's thread has ended
  EXPECT_FALSE(applied);

  // And on an end of input (a read error) as well.
  std::latch again(1);
  a.worker.submit("topic", [&](const Context&, std::stop_token stop) -> Worker::Completion {
    again.count_down();
    never.pass(stop);
    return [&] { applied = true; };
  });
  again.wait();
  term.fake.bursts.clear();
  EXPECT_FALSE(a.runLoop(ctx));
  EXPECT_EQ(a.worker.takeFinished(), 0u);
  EXPECT_FALSE(applied);
}

// ---- the client's turn ----

using testing::Keyboard;

class ClientTurn : public ::testing::Test {
 protected:
  Keyboard kb;
  quorvan::testing::FakeSite site;
  std::unique_ptr<client::Client> c = [this] {
    client::Config cfg = client::DefaultConfig();
    cfg.BaseURL = site.url();
    cfg.Cookie = "bbs_auth=1374.sig; bbs_csrf=tok";
    cfg.TimeoutSec = -1;  // no time limit: only a cancel ends a stall
    return client::New(cfg);
  }();
};

// A job holds the session (its request stalls at the site); a call of the run loop waits for
// the turn and is stopped by a stop key, without sending anything; stopping the worker ends
// the stalled request.
TEST_F(ClientTurn, AForegroundCallWaitingForTheTurnIsStoppedByAStopKey) {
  std::latch arrived(1);
  site.on("GET", "/", [&](const httplib::Request&, httplib::Response& res) {
    arrived.count_down();
    site.stall(600s);
    res.set_content("[]", kJSON);
  });
  site.reply("GET", "/topic_edit", 200, "text/html", "<html></html>");
  Worker w;
  std::optional<std::string> jobError;
  w.submit("list", [&](const Context& ctx, std::stop_token) -> Worker::Completion {
    auto got = c->Topics(ctx, 2);
    if (!got) jobError = got.error().message;
    return {};
  });
  arrived.wait();

  kb.type("jq");
  term::InputDecoder input;
  const term::Terminal keyboard = term::inputOn(kb.fds[0]);
  const Operation op(Context::background(), keyboardStopProbe(input, keyboard, kb.fds[0]));
  auto forums = c->Forums(op.ctx());
  ASSERT_FALSE(forums);
  EXPECT_EQ(forums.error().message, "context canceled");
  EXPECT_TRUE(op.stopped());
  EXPECT_EQ(site.count("GET", std::string("/topic_edit")), 0u);

  w.stop();
  EXPECT_EQ(jobError, "context canceled");
}

// Without a stop, the waiting call goes on when the turn comes free.
TEST_F(ClientTurn, AWaitingCallGoesOnWhenTheTurnIsFree) {
  site.reply("GET", "/", 200, kJSON, R"([{"id":"7","title":"最新"}])");
  std::latch held(1);
  std::latch release(1);
  std::thread holder([&] {
    auto turn = c->takeTurn(Context::background());
    EXPECT_TRUE(turn);
    held.count_down();
    release.wait();
  });
  held.wait();
  std::optional<Result<std::vector<core::Topic>>> got;
  std::thread caller([&] { got = c->Topics(Context::background(), 1); });
  EXPECT_EQ(site.count("GET"), 0u);  // nothing went out while the turn was held
  release.count_down();
  caller.join();
  holder.join();
  ASSERT_TRUE(got && *got);
  ASSERT_EQ((*got)->size(), 1u);
  EXPECT_EQ((**got)[0].Title, "最新");

  // The thread that holds the turn takes it again (an operation that calls another).
  auto outer = c->takeTurn(Context::background());
  ASSERT_TRUE(outer);
  EXPECT_TRUE(c->Topics(Context::background(), 1));
}

// An expired or cancelled context does not wait for the turn.
TEST_F(ClientTurn, AContextThatEndsEndsTheWait) {
  std::latch held(1);
  std::latch release(1);
  std::thread holder([&] {
    auto turn = c->takeTurn(Context::background());
    held.count_down();
    release.wait();
  });
  held.wait();
  const Context expired = Context::background().withDeadline(Context::Clock::now());
  auto late = c->takeTurn(expired);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message, "context deadline exceeded");
  const Context cancelled = Context::withCancel();
  cancelled.cancel();
  auto stopped = c->takeTurn(cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, "context canceled");
  release.count_down();
  holder.join();
}

}  // namespace
}  // namespace quorvan::app
