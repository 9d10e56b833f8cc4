#pragma once
// What a run without the site refuses: the actions of the views that need it. Loads read the
// local store instead (the loaders), and the editors keep what is written as a draft (the
// prompts); the check-in cannot wait. A run asked to be offline refuses the forum list and a
// reload too; one that fell offline because the site could not be reached tries the site again
// for them.
#include <optional>
#include <string>

#include "app/key_table.h"

namespace quorvan::app {

// The status text for an action that needs the site, offline; nothing for one that does not.
// retriesSite: the run fell offline and tries the site again on the loads the user asks for.
std::optional<std::string> offlineRefusal(KeyAction action, bool retriesSite);

}  // namespace quorvan::app
