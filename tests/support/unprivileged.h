#pragma once
// Runs a check in a child process without root's powers, so that permission bits mean to it
// what they mean to a user: as root the child becomes the user "nobody" (65534) first, and
// the directory it works in is handed to that user. The check returns an empty text when all
// is well, else what went wrong.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace quorvan::testing {

inline std::string runUnprivileged(const std::string& dir, const std::function<std::string()>& check) {
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  if (root && chown(dir.c_str(), kNobody, kNobody) != 0) return "chown " + dir + " failed";
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(out[0]);
    std::string result;
    if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      result = "could not become nobody";
    } else {
      result = check();
    }
    if (!result.empty() && write(out[1], result.data(), result.size()) < 0) _exit(2);
    _exit(0);
  }
  close(out[1]);
  std::string result;
  char buf[512];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (the check's process failed)";
  return result;
}

}  // namespace quorvan::testing
