#pragma once
// The default site origin, a build setting: the https origin of the forum without a trailing
// "/". It is the default base URL, and the page readers make site-relative links absolute
// against it.
namespace quorvan::inline core {

inline constexpr const char* kDefaultSiteOrigin = QUORVAN_DEFAULT_ORIGIN;

}  // namespace quorvan::inline core
