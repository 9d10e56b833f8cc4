#pragma once
// A notice that wakes a thread waiting for input: any thread posts it, the waiting one watches
// its descriptor beside the keyboard and takes it. Posted many times before it is taken, it is
// taken once.
namespace quorvan::term {

class WakeNotice {
 public:
  WakeNotice();  // without a descriptor (none could be made), posting does nothing
  ~WakeNotice();
  WakeNotice(const WakeNotice&) = delete;
  WakeNotice& operator=(const WakeNotice&) = delete;

  // Readable while a notice waits; -1 when there is none to watch.
  int fd() const { return fd_; }
  // Thread-safe, and async-signal-safe.
  void post() const;
  // True when a notice waited; it is gone afterwards.
  bool take() const;

 private:
  int fd_ = -1;
};

}  // namespace quorvan::term
