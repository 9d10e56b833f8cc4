#pragma once
// A pseudo-terminal pair for tests: the slave side stands in for the user's terminal, bytes
// written to the master side arrive on it as typed keys.
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace quorvan::testing {

struct Pty {
  int master = -1;
  int slave = -1;

  Pty() { ::openpty(&master, &slave, nullptr, nullptr, nullptr); }
  ~Pty() {
    closeMaster();
    if (slave >= 0) ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master >= 0 && slave >= 0; }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  bool type(std::string_view bytes) const {
    return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // The pty hands bytes over asynchronously; wait until n of them can be read on the slave side.
  bool waitPending(int n) const {
    for (int i = 0; i < 500; ++i) {
      int avail = 0;
      if (::ioctl(slave, FIONREAD, &avail) == 0 && avail >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

}  // namespace quorvan::testing
