#pragma once
// The program's name and version, as the build names them.
#include <string>

namespace quorvan::startup {

// "quorvan 0.1.0": the line that -version prints.
std::string versionLine();

}  // namespace quorvan::startup
