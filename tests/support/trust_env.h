#pragma once
// The variables through which the session finds trusted certificates (CURL_CA_BUNDLE,
// SSL_CERT_FILE, SSL_CERT_DIR), set for the length of a test and put back after it, so that a
// test trusts the certificate authority it made and nothing of the machine's own settings.
#include <cstdlib>
#include <optional>
#include <string>

namespace quorvan::testing {

// Sets the three variables (null: unset) and puts back what was there.
class TrustEnv {
 public:
  TrustEnv(const char* caBundle, const char* certFile, const char* certDir) {
    for (std::size_t i = 0; i < 3; ++i) {
      const char* old = std::getenv(kNames[i]);
      saved_[i] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    put(0, caBundle);
    put(1, certFile);
    put(2, certDir);
  }
  ~TrustEnv() {
    for (std::size_t i = 0; i < 3; ++i) put(i, saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  TrustEnv(const TrustEnv&) = delete;
  TrustEnv& operator=(const TrustEnv&) = delete;

 private:
  static constexpr const char* kNames[3] = {"CURL_CA_BUNDLE", "SSL_CERT_FILE", "SSL_CERT_DIR"};
  static void put(std::size_t i, const char* v) {
    if (v) {
      setenv(kNames[i], v, 1);
    } else {
      unsetenv(kNames[i]);
    }
  }
  std::optional<std::string> saved_[3];
};

}  // namespace quorvan::testing
