#pragma once
// The local store of a run: the file beside the configuration file, as the configuration
// switches it and bounds its size. A demo run never touches it; a store that cannot be opened
// leaves the run without one, and the user is told why.
#include <string>
#include <vector>

#include "client/config.h"
#include "store/store.h"

namespace quorvan::startup {

// The store's settings for a run with the configuration at configPath.
store::StoreSettings storeSettingsFor(const client::Config& cfg, const std::string& configPath, bool demo);

struct OpenedStore {
  store::Store store;                // closed when there is none
  std::vector<std::string> notices;  // what the user is told once: why there is none, or what opening did
};
OpenedStore openLocalStore(store::StoreSettings settings);

}  // namespace quorvan::startup
