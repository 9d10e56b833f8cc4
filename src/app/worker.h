#pragma once
// The one background thread of the front end, for work that must not hold the keyboard
// (requests, decoding). A job runs there with a context of its own and gives back a
// completion: what to do with its result. Completions run later on the run loop's thread,
// which alone changes the state: the worker wakes the terminal's reader (Terminal::wake), the
// run loop gets a wake event between reads and takes what is finished (takeFinished). Jobs run
// one at a time in the order they came, so completions come in that order too.
//
// Every job belongs to a group (a topic's picture loads, a list's next page). Cancelling a
// group drops its waiting jobs and its completions not yet taken, and stops its running job:
// the job's context is cancelled and its stop token asked to stop, and whatever it gives back
// is dropped. A job that calls the site client waits for the client's turn like any operation
// (client::Client::takeTurn) and sees the cancel there and in its transfer.
//
// The thread starts with the first job. stop() cancels everything and joins it; the run loop
// does that on its way out, and so does the destructor.
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/context.h"

namespace quorvan::app {

class Worker {
 public:
  // Runs on the run loop's thread. A job that throws gives a completion that throws the same
  // exception there (the run ends as on any other failure, the terminal given back).
  using Completion = std::function<void()>;
  // Runs on the worker's thread; must not touch the front end's state. An empty completion
  // means there is nothing to take.
  using Job = std::function<Completion(const Context& ctx, std::stop_token stop)>;

  Worker();
  ~Worker();
  Worker(Worker&&) noexcept;
  Worker& operator=(Worker&&) noexcept;
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Called on the worker's thread whenever a completion is ready to be taken (empty: no one
  // is told; takeFinished still finds it).
  void setWake(std::function<void()> wake);
  void submit(std::string group, Job job);
  void cancel(std::string_view group);
  // Runs the completions that are ready, in order, one at a time and at most as many as were
  // ready when it was called (a completion that cancels a group drops that group's
  // completions still to come); returns how many ran. Only on the run loop's thread.
  std::size_t takeFinished();
  // Cancels every group and joins the thread; a job that heeds neither its context nor its
  // stop token holds this up until it returns. Jobs submitted afterwards start the thread again.
  void stop();

 private:
  struct State;
  State& state();  // made with the first use that needs it
  std::unique_ptr<State> s_;
};

}  // namespace quorvan::app
