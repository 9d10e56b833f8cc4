#pragma once
// Where the session finds the certificates it trusts, chosen as curl's own command-line tool
// chooses them: CURL_CA_BUNDLE names a bundle file; otherwise SSL_CERT_FILE names a file and
// SSL_CERT_DIR a hashed directory. With none of them set, the system's hashed certificate
// directory is used instead of its bundle file: OpenSSL then reads only the certificates a
// connection needs, where the bundle (some 150 certificates) is parsed whole by the first
// connection. Verification is the same either way.
#include <string>
#include <string_view>

namespace quorvan::client {

// The environment's say; nullptr or empty means not set.
struct CertificateEnv {
  const char* caBundle = nullptr;  // CURL_CA_BUNDLE
  const char* certFile = nullptr;  // SSL_CERT_FILE
  const char* certDir = nullptr;   // SSL_CERT_DIR
};

CertificateEnv certificateEnv();  // reads the three variables

// An empty field means none: no bundle file, or no directory.
struct CertificateSources {
  std::string file;
  std::string directory;
  bool operator==(const CertificateSources&) const = default;
};

// systemDir: the hashed directory libcurl was built with (empty when it has none); without one
// the usual Debian and OpenSSL directory is taken.
CertificateSources certificateSources(const CertificateEnv& env, std::string_view systemDir);

}  // namespace quorvan::client
