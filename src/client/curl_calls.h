#pragma once
// libcurl's two variadic calls, typed. libcurl is loaded on its first call (curl_loader.cpp);
// these call its own curl_easy_setopt and curl_easy_getinfo with the argument's exact type, so
// that no variadic function of ours has to read the argument back.
#include <curl/curl.h>

#include <type_traits>

namespace quorvan::client {

using CurlSetopt = CURLcode (*)(CURL*, CURLoption, ...);
using CurlGetinfo = CURLcode (*)(CURL*, CURLINFO, ...);

// libcurl's own functions; nullptr when the library could not be loaded.
CurlSetopt curlSetopt();
CurlGetinfo curlGetinfo();

// A number option takes a long (an int would be read as a long from the argument list).
template <class T>
CURLcode setOption(CURL* h, CURLoption option, T value) {
  static_assert(!std::is_integral_v<T> || std::is_same_v<T, long> || std::is_same_v<T, curl_off_t>,
                "libcurl's number options take a long or a curl_off_t");
  const CurlSetopt f = curlSetopt();
  return f ? f(h, option, value) : CURLE_FAILED_INIT;
}

template <class T>
CURLcode getInfo(CURL* h, CURLINFO info, T* out) {
  const CurlGetinfo f = curlGetinfo();
  return f ? f(h, info, out) : CURLE_FAILED_INIT;
}

}  // namespace quorvan::client
