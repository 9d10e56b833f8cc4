#pragma once
// The launch: builds the site client (or the demo client) and the front end, and runs the
// front end until the user quits.
#include <string>

#include "client/config.h"
#include "core/error.h"

namespace quorvan::startup {

// cfg and configPath are the entry point's own: the cookie-persistence callback writes this
// record, as it stands at the time of the save, to this path. The local store is opened
// beside that file; offline, lists and topics come from it only.
Status Launch(client::Config& cfg, const std::string& configPath, bool demo, bool offline);

}  // namespace quorvan::startup
