// The least any libcurl client pays for its first page: load libcurl as the client does (lazy
// binding, at run time), set it up, and fetch one URL with compression, the certificates from
// SSL_CERT_FILE / SSL_CERT_DIR / CURL_CA_BUNDLE as curl's own tool finds them, and nothing else:
// no configuration, terminal, parsing or drawing. bench/open_topic.py times it as a whole
// process beside `w3m -dump` of the same page, which bounds what the client's start can reach.
//
//     bench_curl_floor URL     (exit status 0 when the answer was 200, the body discarded)
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

template <class F>
F bind(void* lib, const char* name) {
  auto f = reinterpret_cast<F>(dlsym(lib, name));
  if (!f) {
    std::fprintf(stderr, "bench_curl_floor: libcurl lacks %s\n", name);
    std::exit(2);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_curl_floor URL\n");
    return 2;
  }
  void* lib = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "bench_curl_floor: %s\n", dlerror());
    return 2;
  }
  auto globalInit = bind<decltype(&curl_global_init)>(lib, "curl_global_init");
  auto easyInit = bind<decltype(&curl_easy_init)>(lib, "curl_easy_init");
  auto setopt = bind<decltype(&curl_easy_setopt)>(lib, "curl_easy_setopt");
  auto perform = bind<decltype(&curl_easy_perform)>(lib, "curl_easy_perform");
  auto getinfo = bind<decltype(&curl_easy_getinfo)>(lib, "curl_easy_getinfo");
  auto strerror = bind<decltype(&curl_easy_strerror)>(lib, "curl_easy_strerror");
  if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 2;
  CURL* h = easyInit();
  if (!h) return 2;
  setopt(h, CURLOPT_URL, argv[1]);
  setopt(h, CURLOPT_WRITEFUNCTION, discard);
  setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  // As curl's tool: a bundle named by CURL_CA_BUNDLE or SSL_CERT_FILE, a directory by SSL_CERT_DIR;
  // with only one of them set, the library's other default is left out.
  const char* bundle = std::getenv("CURL_CA_BUNDLE");
  if (!bundle) bundle = std::getenv("SSL_CERT_FILE");
  const char* dir = std::getenv("SSL_CERT_DIR");
  if (bundle || dir) {
    setopt(h, CURLOPT_CAINFO, bundle);
    setopt(h, CURLOPT_CAPATH, dir);
  }
  const CURLcode rc = perform(h);
  long status = 0;
  getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK || status != 200) {
    std::fprintf(stderr, "bench_curl_floor: %s (HTTP %ld)\n", strerror(rc), status);
    return 1;
  }
  return 0;
}
