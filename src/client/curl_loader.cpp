// libcurl is loaded when it is first called, not when the program starts: with the thirty
// libraries it brings (two TLS stacks, Kerberos, LDAP, SSH, ...) it is most of the program's
// start-up time and a third of its resident memory, and a run that sends no request (the
// demo, --help, a failed start) never needs it. The client calls the libcurl functions below
// as usual (the two variadic ones through curl_calls.h); each looks up the library's own on
// its first call. When the library cannot be loaded every call fails the way libcurl reports
// a failed set-up or allocation.
#include <curl/curl.h>
#include <dlfcn.h>

#include "client/curl_calls.h"

namespace {

void* library() {
  static void* const handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  return handle;
}

template <class F>
F lookup(const char* name) {
  void* h = library();
  return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

constexpr const char* kNotLoaded = "libcurl.so.4 could not be loaded";

}  // namespace

// One forwarding function per libcurl function the client uses: the function's own pointer is
// looked up once; without it the call answers `fallback`.
#define QUORVAN_CURL_FORWARD(ret, name, params, args, fallback)                  \
  extern "C" ret name params {                                                   \
    static const auto real = lookup<ret(*) params>(#name);                       \
    if (!real) return fallback;                                                  \
    return real args;                                                            \
  }
#define QUORVAN_CURL_FORWARD_VOID(name, params, args)                            \
  extern "C" void name params {                                                  \
    static const auto real = lookup<void(*) params>(#name);                      \
    if (real) real args;                                                         \
  }

QUORVAN_CURL_FORWARD(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
QUORVAN_CURL_FORWARD(CURL*, curl_easy_init, (void), (), nullptr)
QUORVAN_CURL_FORWARD_VOID(curl_easy_cleanup, (CURL * h), (h))
QUORVAN_CURL_FORWARD_VOID(curl_easy_reset, (CURL * h), (h))
QUORVAN_CURL_FORWARD(CURLcode, curl_easy_perform, (CURL * h), (h), CURLE_FAILED_INIT)
QUORVAN_CURL_FORWARD(const char*, curl_easy_strerror, (CURLcode code), (code), kNotLoaded)
QUORVAN_CURL_FORWARD(curl_slist*, curl_slist_append, (curl_slist * list, const char* s), (list, s), nullptr)
QUORVAN_CURL_FORWARD_VOID(curl_slist_free_all, (curl_slist * list), (list))
QUORVAN_CURL_FORWARD_VOID(curl_free, (void* p), (p))
QUORVAN_CURL_FORWARD(time_t, curl_getdate, (const char* s, const time_t* unused), (s, unused), -1)
QUORVAN_CURL_FORWARD(CURLU*, curl_url, (void), (), nullptr)
QUORVAN_CURL_FORWARD_VOID(curl_url_cleanup, (CURLU * u), (u))
QUORVAN_CURL_FORWARD(CURLUcode, curl_url_set, (CURLU * u, CURLUPart what, const char* part, unsigned int flags),
                     (u, what, part, flags), CURLUE_OUT_OF_MEMORY)
QUORVAN_CURL_FORWARD(CURLUcode, curl_url_get, (CURLU * u, CURLUPart what, char** part, unsigned int flags),
                     (u, what, part, flags), CURLUE_OUT_OF_MEMORY)
QUORVAN_CURL_FORWARD(const char*, curl_url_strerror, (CURLUcode code), (code), kNotLoaded)

QUORVAN_CURL_FORWARD(CURLM*, curl_multi_init, (void), (), nullptr)
QUORVAN_CURL_FORWARD(CURLMcode, curl_multi_cleanup, (CURLM * m), (m), CURLM_BAD_HANDLE)
QUORVAN_CURL_FORWARD(CURLMcode, curl_multi_add_handle, (CURLM * m, CURL* h), (m, h), CURLM_BAD_HANDLE)
QUORVAN_CURL_FORWARD(CURLMcode, curl_multi_remove_handle, (CURLM * m, CURL* h), (m, h), CURLM_BAD_HANDLE)
QUORVAN_CURL_FORWARD(CURLMcode, curl_multi_perform, (CURLM * m, int* running), (m, running), CURLM_BAD_HANDLE)
QUORVAN_CURL_FORWARD(CURLMcode, curl_multi_poll, (CURLM * m, curl_waitfd* extra, unsigned int count, int ms, int* ready),
                     (m, extra, count, ms, ready), CURLM_BAD_HANDLE)
QUORVAN_CURL_FORWARD(CURLMsg*, curl_multi_info_read, (CURLM * m, int* left), (m, left), nullptr)

namespace quorvan::client {

CurlSetopt curlSetopt() {
  static const auto real = lookup<CurlSetopt>("curl_easy_setopt");
  return real;
}

CurlGetinfo curlGetinfo() {
  static const auto real = lookup<CurlGetinfo>("curl_easy_getinfo");
  return real;
}

}  // namespace quorvan::client
