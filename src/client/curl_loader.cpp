#include "client/curl_loader.h"

#include <dlfcn.h>

#include <cstdlib>
#include <type_traits>

namespace quorvan::client {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// GnuTLS comes in with two of libcurl's own libraries (librtmp and libldap), for protocols the
// client never asks for (its requests are http and https, through OpenSSL), and by default it
// sets itself up as it is loaded: about a millisecond and 0.7 MB of resident memory for nothing.
// Its documented switch, GNUTLS_NO_IMPLICIT_INIT, turns that off; it is read once, when the
// library is loaded, so it is set for the load only (unless the user set it) and the programs
// the client starts later (a browser, a clipboard tool) do not inherit it. Those two libraries
// call GnuTLS's set-up themselves before they use it. The program has one thread when libcurl is
// loaded, so changing the environment here races with nothing.
class NoImplicitGnutlsSetup {
 public:
  NoImplicitGnutlsSetup() : set_(std::getenv(kName) == nullptr && setenv(kName, "1", 0) == 0) {}
  ~NoImplicitGnutlsSetup() {
    if (set_) unsetenv(kName);
  }
  NoImplicitGnutlsSetup(const NoImplicitGnutlsSetup&) = delete;
  NoImplicitGnutlsSetup& operator=(const NoImplicitGnutlsSetup&) = delete;

 private:
  static constexpr const char* kName = "GNUTLS_NO_IMPLICIT_INIT";
  bool set_;
};

void* openLibrary() {
  const NoImplicitGnutlsSetup quiet;
  // Lazy binding: libcurl and its thirty libraries resolve only the functions that are called,
  // which takes a quarter off the load. Every function of ours is looked up below all the same.
  return dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
}

Result<CurlApi> load() {
  void* lib = openLibrary();
  if (!lib) {
    const char* why = dlerror();
    return fail(std::string("无法加载 ") + kLibrary + (why ? std::string(": ") + why : std::string()));
  }
  CurlApi api;
  const char* missing = nullptr;
  auto bind = [&](auto& slot, const char* name) {
    if (missing) return;
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
    if (!slot) missing = name;
  };
  // The member and the function it is bound to must have the same type: a slip in the list
  // below that pairs functions of different types does not compile.
#define QUORVAN_CURL_BIND(member, function)                                        \
  static_assert(std::is_same_v<decltype(CurlApi::member), decltype(&function)>); \
  bind(api.member, #function)
  QUORVAN_CURL_BIND(globalInit, curl_global_init);
  QUORVAN_CURL_BIND(versionInfo, curl_version_info);
  QUORVAN_CURL_BIND(free, curl_free);
  QUORVAN_CURL_BIND(getdate, curl_getdate);
  QUORVAN_CURL_BIND(slistAppend, curl_slist_append);
  QUORVAN_CURL_BIND(slistFreeAll, curl_slist_free_all);
  QUORVAN_CURL_BIND(easyInit, curl_easy_init);
  QUORVAN_CURL_BIND(easyCleanup, curl_easy_cleanup);
  QUORVAN_CURL_BIND(easyReset, curl_easy_reset);
  QUORVAN_CURL_BIND(easyPerform, curl_easy_perform);
  QUORVAN_CURL_BIND(easySetopt, curl_easy_setopt);
  QUORVAN_CURL_BIND(easyGetinfo, curl_easy_getinfo);
  QUORVAN_CURL_BIND(easyStrerror, curl_easy_strerror);
  QUORVAN_CURL_BIND(easyOptionByID, curl_easy_option_by_id);
  QUORVAN_CURL_BIND(multiInit, curl_multi_init);
  QUORVAN_CURL_BIND(multiCleanup, curl_multi_cleanup);
  QUORVAN_CURL_BIND(multiAddHandle, curl_multi_add_handle);
  QUORVAN_CURL_BIND(multiRemoveHandle, curl_multi_remove_handle);
  QUORVAN_CURL_BIND(multiPerform, curl_multi_perform);
  QUORVAN_CURL_BIND(multiPoll, curl_multi_poll);
  QUORVAN_CURL_BIND(multiInfoRead, curl_multi_info_read);
  QUORVAN_CURL_BIND(url, curl_url);
  QUORVAN_CURL_BIND(urlCleanup, curl_url_cleanup);
  QUORVAN_CURL_BIND(urlSet, curl_url_set);
  QUORVAN_CURL_BIND(urlGet, curl_url_get);
  QUORVAN_CURL_BIND(urlStrerror, curl_url_strerror);
#undef QUORVAN_CURL_BIND

  Status usable;
  if (missing) {
    usable = fail(std::string(kLibrary) + " 缺少函数 " + missing);
  } else {
    const curl_version_info_data* info = api.versionInfo(CURLVERSION_NOW);
    usable = info ? checkCurlVersion(info->version_num) : fail(std::string(kLibrary) + " 没有给出版本");
  }
  if (!usable) {
    dlclose(lib);
    return std::unexpected(usable.error());
  }
  return api;  // the library stays loaded until the program ends
}

}  // namespace

std::string curlVersionText(unsigned int versionNum) {
  return std::to_string(versionNum >> 16 & 0xff) + "." + std::to_string(versionNum >> 8 & 0xff) + "." +
         std::to_string(versionNum & 0xff);
}

Status checkCurlVersion(unsigned int versionNum) {
  if (versionNum >= kCurlVersionNeeded) return {};
  return fail("libcurl 版本过旧: 需要 " + curlVersionText(kCurlVersionNeeded) + " 或更新的版本，已加载 " +
              curlVersionText(versionNum));
}

Result<const CurlApi*> loadCurl() {
  static const Result<CurlApi> loaded = load();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace quorvan::client
