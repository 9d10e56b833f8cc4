#include "startup/version.h"

namespace quorvan::startup {

// QUORVAN_VERSION comes from the project's version in the build (this file alone is compiled
// with it, so a new version rebuilds one file).
std::string versionLine() { return std::string("quorvan ") + QUORVAN_VERSION; }

}  // namespace quorvan::startup
