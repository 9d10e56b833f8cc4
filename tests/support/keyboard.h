#pragma once
// A pipe that stands for the keyboard: what a test types comes out of its read end (fds[0]),
// where a stop probe or the front end reads it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace quorvan::testing {

struct Keyboard {
  int fds[2] = {-1, -1};
  Keyboard() { EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0); }
  ~Keyboard() {
    for (int fd : fds)
      if (fd >= 0) close(fd);
  }
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  void type(std::string_view keys) const { EXPECT_EQ(write(fds[1], keys.data(), keys.size()), ssize_t(keys.size())); }
  // The bytes typed and not read yet.
  int waiting() const {
    int n = 0;
    ioctl(fds[0], FIONREAD, &n);
    return n;
  }
  // Waits until the front end has read everything typed (an event, not a time).
  void waitUntilRead() const {
    while (waiting() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

}  // namespace quorvan::testing
