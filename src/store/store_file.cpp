/*
 * Prepares the database file before SQLite opens it and renames it out of the way once it is found
 * damaged. The device and inode pair ties the two together: a file is moved only while the path
 * still names the one that failed.
 */
#include "store/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorvan::store {

namespace {

Error systemError(std::string_view what, const std::string& path, int err) {
  return Error{std::string(what) + " " + path + ": " + std::strerror(err)};
}

// "YYYYMMDD-HHMMSS" of a time in its own zone offset.
std::string stamp(const Time& at) {
  Time t = at;
  t.nsec = 0;
  t.set = true;
  const std::string text = formatRFC3339(t);  // YYYY-MM-DDTHH:MM:SS...
  std::string out;
  // The first 19 characters end at the seconds, which cuts off the zone offset:
  // 2024-05-06T07:08:09+08:00 becomes 20240506-070809.
  for (std::size_t i = 0; i < text.size() && i < 19; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') out += c;
    else if (c == 'T') out += '-';
  }
  return out;
}

}  // namespace

bool fileExists(const std::string& path) {
  struct stat st {};
  // lstat counts a dangling link as existing, so damagedName does not pick a name that rename
  // would replace.
  return lstat(path.c_str(), &st) == 0;
}

std::optional<FileID> fileID(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileID{st.st_dev, st.st_ino};
}

Status preparePrivateFile(const std::string& path) {
  // With neither O_TRUNC nor O_EXCL, an existing database opens with its contents intact.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(systemError("无法创建存储文件", path, errno));
  struct stat st {};
  // For example, 0644 becomes 0600. A failed fchmod does not stop the opening.
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0) (void)fchmod(fd, st.st_mode & 0700);
  ::close(fd);
  return {};
}

std::string damagedName(const std::string& path, const Time& at) {
  const std::string base = path + ".damaged-" + stamp(at);
  std::string name = base;
  for (int n = 2; fileExists(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

Result<std::optional<std::string>> moveAside(const std::string& path, const Time& at, const FileID& damaged) {
  // An empty fileID also differs from damaged, so a path that is already gone ends here as well.
  if (fileID(path) != damaged) return std::nullopt;
  const std::string aside = damagedName(path, at);
  if (std::rename(path.c_str(), aside.c_str()) != 0)
    return std::unexpected(systemError("无法移走损坏的存储文件", path, errno));
  // The logs keep their suffix after the new name, so they still pair with the moved database and
  // not with a fresh file at the old path.
  for (const char* log : {"-wal", "-journal"}) {
    if (fileExists(path + log)) (void)std::rename((path + log).c_str(), (aside + log).c_str());
  }
  (void)::unlink((path + "-shm").c_str());
  return aside;
}

}  // namespace quorvan::store
