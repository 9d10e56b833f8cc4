#pragma once
// Where the configuration file (and the store beside it) lives when the command line names
// none: in the user's configuration directory, $XDG_CONFIG_HOME/quorvan or ~/.config/quorvan,
// whoever runs the program and wherever it is installed; beside the executable only when a
// config.json is there already (a portable copy keeps working).
#include <string>

namespace quorvan::startup {

// What the file system says of config.json beside the executable.
enum class BesideExecutable {
  absent,   // no such file
  usable,   // there, and this user's: readable, or at least owned by them
  foreign,  // there, but another user's file that this one cannot read
};

// Everything the choice depends on, gathered by probeConfigPlaces.
struct ConfigPlaces {
  std::string executableDir;           // empty when the executable's path is unknown
  BesideExecutable beside = BesideExecutable::absent;
  std::string xdgConfigHome;           // $XDG_CONFIG_HOME as set (maybe empty or relative)
  std::string home;                    // the user's home directory, empty when unknown
};

// The configuration path for these circumstances:
// 1. config.json beside the executable when it is there and the user's (earlier runs' files
//    and portable copies keep working);
// 2. otherwise $XDG_CONFIG_HOME/quorvan/config.json, where only an absolute value counts,
//    else <home>/.config/quorvan/config.json;
// 3. with no home either, beside the executable after all ("config.json" in the working
//    directory when the executable is unknown), so that the failure names a path.
std::string chooseConfigPath(const ConfigPlaces& places);

// Looks at the running executable, the file beside it and the environment ($XDG_CONFIG_HOME,
// $HOME when absolute, else the password database). Reads only; creates nothing.
ConfigPlaces probeConfigPlaces();

// The path used when the command line names no file: chooseConfigPath(probeConfigPlaces()).
std::string DefaultConfigPath();

// The directory part of exe joined with "config.json" ("config.json" for a blank path).
std::string ConfigPathForExecutable(const std::string& exe);

// The directory that holds the configuration file at configPath; the client's other files of
// the same user sit there beside it.
std::string configDirectory(const std::string& configPath);

}  // namespace quorvan::startup
