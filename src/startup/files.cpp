#include "startup/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/ascii_case.h"

namespace quorvan::startup {

namespace {

// "op path: reason", the reason in lower case like the system's other messages.
Error sysError(std::string_view op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = lowerASCII(reason[0]);
  return Error{std::string(op) + " " + path + ": " + reason};
}

// Follows symbolic links from path to the file they finally name (which may not exist yet).
Result<std::string> resolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::unexpected(sysError("readlink", path, errno));
    std::string link(buf.data(), static_cast<std::size_t>(n));
    path = link.starts_with('/') ? cleanPath(link) : joinPath(dirName(path), link);
  }
  return std::unexpected(sysError("open", path, ELOOP));
}

Status writeAll(int fd, const std::string& data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(sysError("write", path, errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Makes the rename itself durable; a failure here cannot be undone and is not reported.
void syncDir(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::string cleanPath(const std::string& path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    const std::string part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string dirName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return cleanPath(path.substr(0, slash + 1));
}

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  return cleanPath(a + "/" + b);
}

ReadResult readWholeFile(const std::string& path) {
  ReadResult r;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    r.notFound = errno == ENOENT;
    r.status = std::unexpected(sysError("open", path, errno));
    return r;
  }
  char buf[8192];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.status = std::unexpected(sysError("read", path, errno));
      break;
    }
    if (n == 0) break;
    r.data.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return r;
}

Status makeDirs(const std::string& dir, mode_t mode) {
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(sysError("mkdir", dir, ENOTDIR));
  }
  const std::string parent = dirName(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (auto st2 = makeDirs(parent, mode); !st2) return st2;
  }
  if (mkdir(dir.c_str(), mode) != 0) {
    const int err = errno;
    // Someone else may have made it in the meantime; that is as good.
    if (err == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
    return std::unexpected(sysError("mkdir", dir, err));
  }
  return {};
}

Status writeInPlace(int fd, const std::string& data, const std::string& path) {
  // Written over from the start and cut to the new length afterwards, so that the file is
  // never empty in between.
  Status st;
  if (lseek(fd, 0, SEEK_SET) != 0) {
    st = std::unexpected(sysError("write", path, errno));
  } else if (st = writeAll(fd, data, path); st) {
    if (ftruncate(fd, static_cast<off_t>(data.size())) != 0) {
      st = std::unexpected(sysError("truncate", path, errno));
    } else if (fsync(fd) != 0) {
      st = std::unexpected(sysError("sync", path, errno));
    }
  }
  if (close(fd) != 0 && st) st = std::unexpected(sysError("close", path, errno));
  return st;
}

Status replaceFile(const std::string& path, const std::string& data, mode_t newMode) {
  auto target = resolveLinks(path);
  if (!target) return std::unexpected(target.error());
  const std::string dir = dirName(*target);
  std::string tmp = joinPath(dir, "." + target->substr(target->rfind('/') + 1) + ".tmp-XXXXXX");
  if (tmp.find('/') == std::string::npos) tmp = "./" + tmp;

  // An existing file must be writable as it is: the rename would otherwise replace a file
  // that its owner made read-only. Opening it for writing asks exactly what a plain write
  // would (permission bits, ACLs, a read-only mount).
  int existing = open(target->c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (existing < 0 && errno != ENOENT) return std::unexpected(sysError("open", *target, errno));
  struct stat shape {};
  if (existing >= 0 && fstat(existing, &shape) == 0 && shape.st_nlink > 1) {
    // A hard link stays a link to the same file: the file itself is rewritten.
    return writeInPlace(existing, data, *target);
  }

  const int fd = mkstemp(tmp.data());
  if (fd < 0) {
    const int err = errno;
    // A directory that takes no new file still lets a writable file be rewritten in place.
    if (existing >= 0) return writeInPlace(existing, data, *target);
    return std::unexpected(sysError("open", *target, err));
  }
  if (existing >= 0) close(existing);
  auto failed = [&](Error e) -> Status {
    close(fd);
    unlink(tmp.c_str());
    return std::unexpected(std::move(e));
  };

  struct stat old {};
  if (stat(target->c_str(), &old) == 0) {
    if (fchmod(fd, old.st_mode & 07777) != 0) return failed(sysError("chmod", *target, errno));
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only a privileged process may give the file back to its owner; others keep their own.
    }
  } else if (fchmod(fd, newMode) != 0) {
    return failed(sysError("chmod", *target, errno));
  }
  if (auto st = writeAll(fd, data, *target); !st) return failed(st.error());
  if (fsync(fd) != 0) return failed(sysError("sync", *target, errno));
  if (close(fd) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(sysError("close", *target, err));
  }
  if (rename(tmp.c_str(), target->c_str()) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    return std::unexpected(sysError("rename", *target, err));
  }
  syncDir(dir);
  return {};
}

}  // namespace quorvan::startup
