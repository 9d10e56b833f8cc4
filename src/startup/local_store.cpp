/*
 * Derives the store's settings from the configuration and opens the store with them, turning a
 * failed open into a default store plus a notice instead of an error.
 */
#include "startup/local_store.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "startup/config_location.h"
#include "startup/files.h"

namespace quorvan::startup {

store::StoreSettings storeSettingsFor(const client::Config& cfg, const std::string& configPath, bool demo) {
  store::StoreSettings s;
  s.path = joinPath(configDirectory(configPath), std::string(store::kStoreFileName));
  s.mode = demo || !cfg.Store ? store::StoreMode::off : store::StoreMode::readWrite;
  // The largest megabyte count that still fits in 64 bits after the shift by 20; bigger values are
  // cut to it first. 5 gives 5242880 bytes, 0 or less gives 0.
  constexpr std::int64_t kMaxMB = std::numeric_limits<std::int64_t>::max() >> 20;
  s.sizeLimit = cfg.StoreLimitMB > 0 ? std::min(cfg.StoreLimitMB, kMaxMB) << 20 : 0;
  s.imageLimit = cfg.ImageStoreMB > 0 ? std::min(cfg.ImageStoreMB, kMaxMB) << 20 : 0;
  return s;
}

OpenedStore openLocalStore(store::StoreSettings settings) {
  auto opened = store::Store::open(std::move(settings));
  if (!opened) return OpenedStore{store::Store{}, {"本地存储不可用: " + opened.error().message}};
  OpenedStore out{std::move(*opened), {}};
  if (out.store.notice()) out.notices.push_back(*out.store.notice());
  return out;
}

}  // namespace quorvan::startup
