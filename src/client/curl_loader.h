#pragma once
// libcurl is loaded when it is first needed, not when the program starts: with the thirty
// libraries it brings (two TLS stacks, Kerberos, LDAP, SSH, ...) it is most of the program's
// start-up time and a third of its resident memory, and a run that sends no request (the
// demo, --help, a failed start) never needs it. The program is not linked against it (ldd
// does not list it); libcurl.so.4 must be installed all the same.
//
// What the client calls is this table of the library's functions, looked up by name once.
// Each member has the type of libcurl's own declaration, so a call through it is checked as a
// direct call would be.
#include <curl/curl.h>

#include "core/error.h"

namespace quorvan::client {

struct CurlApi {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_version_info) versionInfo = nullptr;
  decltype(&curl_free) free = nullptr;
  decltype(&curl_getdate) getdate = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;

  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_easy_reset) easyReset = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;    // through setOption (curl_calls.h)
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;  // through getInfo (curl_calls.h)
  decltype(&curl_easy_strerror) easyStrerror = nullptr;
  decltype(&curl_easy_option_by_id) easyOptionByID = nullptr;

  decltype(&curl_multi_init) multiInit = nullptr;
  decltype(&curl_multi_cleanup) multiCleanup = nullptr;
  decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
  decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
  decltype(&curl_multi_perform) multiPerform = nullptr;
  decltype(&curl_multi_poll) multiPoll = nullptr;
  decltype(&curl_multi_info_read) multiInfoRead = nullptr;

  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_cleanup) urlCleanup = nullptr;
  decltype(&curl_url_set) urlSet = nullptr;
  decltype(&curl_url_get) urlGet = nullptr;
  decltype(&curl_url_strerror) urlStrerror = nullptr;
};

// The oldest libcurl the client works with, as curl_version_info numbers it (0xXXYYZZ):
// 7.85.0, the first with CURLOPT_PROTOCOLS_STR, which keeps requests to http and https.
inline constexpr unsigned int kCurlVersionNeeded = 0x075500;

// "7.85.0" for 0x075500.
std::string curlVersionText(unsigned int versionNum);

// Whether a library of that version can serve the client; the error names both versions.
Status checkCurlVersion(unsigned int versionNum);

// The loaded library's table, loaded and checked on the first call: an error when
// libcurl.so.4 cannot be loaded, lacks one of the functions or is too old. Later calls give
// the same answer.
Result<const CurlApi*> loadCurl();

}  // namespace quorvan::client
