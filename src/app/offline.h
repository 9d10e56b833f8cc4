#pragma once
// What a run without the site refuses: the actions of the views that need it. Loads read the
// local store instead (the loaders); posting, the check-in, the forum list and a reload cannot.
#include <optional>
#include <string>

#include "app/key_table.h"

namespace quorvan::app {

// The status text for an action that needs the site, offline; nothing for one that does not.
std::optional<std::string> offlineRefusal(KeyAction action);

}  // namespace quorvan::app
