/*
 * Chooses the certificate file and directory from the environment, the first source that is set
 * deciding alone, with a system directory as the last resort.
 */
#include "client/certificates.h"

#include <cstdlib>

namespace quorvan::client {
namespace {

constexpr std::string_view kFallbackDir = "/etc/ssl/certs";

bool set(const char* v) { return v && *v; }

}  // namespace

CertificateEnv certificateEnv() {
  return {std::getenv("CURL_CA_BUNDLE"), std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR")};
}

CertificateSources certificateSources(const CertificateEnv& env, std::string_view systemDir) {
  if (set(env.caBundle)) return {env.caBundle, ""};
  // With only certDir set, file stays empty and the system directory is not added.
  if (set(env.certFile) || set(env.certDir))
    return {set(env.certFile) ? env.certFile : "", set(env.certDir) ? env.certDir : ""};
  return {"", std::string(systemDir.empty() ? kFallbackDir : systemDir)};
}

}  // namespace quorvan::client
