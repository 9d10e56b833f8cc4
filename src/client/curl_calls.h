#pragma once
// libcurl's two variadic calls, typed: they call the table's curl_easy_setopt and
// curl_easy_getinfo with the argument's exact type, so that no variadic function of ours has
// to read the argument back.
#include <curl/curl.h>

#include <type_traits>

#include "client/curl_loader.h"
#include "core/error.h"

namespace quorvan::client {

// An easy handle with the library it came from.
struct CurlEasy {
  const CurlApi* api;
  CURL* handle;
};

// A number option takes a long (an int would be read as a long from the argument list).
template <class T>
CURLcode setOption(CurlEasy h, CURLoption option, T value) {
  static_assert(!std::is_integral_v<T> || std::is_same_v<T, long> || std::is_same_v<T, curl_off_t>,
                "libcurl's number options take a long or a curl_off_t");
  return h.api->easySetopt(h.handle, option, value);
}

template <class T>
CURLcode getInfo(CurlEasy h, CURLINFO info, T* out) {
  return h.api->easyGetinfo(h.handle, info, out);
}

// The error of an option that the library refused, naming the option and libcurl's reason.
Error optionRefused(const CurlApi& api, CURLoption option, CURLcode rc);

// For the options a request must not go without: a refusal is the request's error.
template <class T>
Status requireOption(CurlEasy h, CURLoption option, T value) {
  const CURLcode rc = setOption(h, option, value);
  if (rc != CURLE_OK) return std::unexpected(optionRefused(*h.api, option, rc));
  return {};
}

}  // namespace quorvan::client
