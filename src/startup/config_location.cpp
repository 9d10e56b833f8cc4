#include "startup/config_location.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/utf8text.h"
#include "startup/files.h"

namespace quorvan::startup {

namespace {

constexpr const char* kFileName = "config.json";

// The running executable's path, empty when the system does not say.
std::string executablePath() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return "";
    if (static_cast<std::size_t>(n) < buf.size()) {
      std::string exe(buf.data(), static_cast<std::size_t>(n));
      // The kernel marks a replaced executable; its directory is still the right one.
      constexpr std::string_view deleted = " (deleted)";
      if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
      return exe;
    }
    buf.resize(buf.size() * 2);
  }
}

BesideExecutable probeFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    // A directory that cannot be searched hides the file as well as another user's would.
    return errno == ENOENT || errno == ENOTDIR ? BesideExecutable::absent : BesideExecutable::foreign;
  }
  // The user's own file is theirs even when unreadable: loading it then reports why.
  if (access(path.c_str(), R_OK) == 0 || st.st_uid == geteuid()) return BesideExecutable::usable;
  return BesideExecutable::foreign;
}

std::string envText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string homeDirectory() {
  if (std::string home = envText("HOME"); home.starts_with('/')) return home;
  std::vector<char> buf(16384);
  passwd pw {};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr || pw.pw_dir == nullptr)
    return "";
  std::string dir = pw.pw_dir;
  return dir.starts_with('/') ? dir : "";
}

}  // namespace

std::string chooseConfigPath(const ConfigPlaces& p) {
  const bool exeKnown = !p.executableDir.empty();
  const std::string beside = exeKnown ? joinPath(p.executableDir, kFileName) : kFileName;
  if (exeKnown && p.beside == BesideExecutable::usable) return beside;
  // Relative values are to be ignored, as the base-directory rules say.
  std::string base;
  if (p.xdgConfigHome.starts_with('/')) {
    base = p.xdgConfigHome;
  } else if (p.home.starts_with('/')) {
    base = joinPath(p.home, ".config");
  }
  if (base.empty()) return beside;
  return joinPath(base, std::string("quorvan/") + kFileName);
}

ConfigPlaces probeConfigPlaces() {
  ConfigPlaces p;
  const std::string exe = executablePath();
  if (!isBlank(exe)) {
    p.executableDir = dirName(exe);
    p.beside = probeFile(joinPath(p.executableDir, kFileName));
  }
  p.xdgConfigHome = envText("XDG_CONFIG_HOME");
  p.home = homeDirectory();
  return p;
}

std::string DefaultConfigPath() { return chooseConfigPath(probeConfigPlaces()); }

std::string ConfigPathForExecutable(const std::string& exe) {
  if (isBlank(exe)) return kFileName;
  return joinPath(dirName(exe), kFileName);
}

std::string configDirectory(const std::string& configPath) { return dirName(configPath); }

}  // namespace quorvan::startup
