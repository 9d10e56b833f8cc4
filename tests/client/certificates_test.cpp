// Where the session finds trusted certificates, and that verification holds whichever way they
// are found: a loopback HTTPS server with a certificate authority made for the test.
#include "client/certificates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "client/http_session.h"
#include "support/temp_dir.h"
#include "support/tls_site.h"
#include "support/trust_env.h"

namespace quorvan::client {
namespace {

using testing::ServerCert;
using testing::TrustEnv;

TEST(CertificateSources, FollowCurlsOwnToolElseTheSystemDirectory) {
  struct Case {
    const char* name;
    CertificateEnv env;
    std::string_view libraryDir;
    CertificateSources want;
  };
  const Case cases[] = {
      {"nothing set: the library's directory, no bundle", {}, "/etc/ssl/certs", {"", "/etc/ssl/certs"}},
      {"a library without a directory", {}, "", {"", "/etc/ssl/certs"}},
      {"empty variables count as unset", {"", "", ""}, "/lib/certs", {"", "/lib/certs"}},
      {"SSL_CERT_FILE alone", {nullptr, "/x/ca.pem", nullptr}, "/lib/certs", {"/x/ca.pem", ""}},
      {"SSL_CERT_DIR alone", {nullptr, nullptr, "/x/certs"}, "/lib/certs", {"", "/x/certs"}},
      {"both SSL_ variables", {nullptr, "/x/ca.pem", "/x/certs"}, "/lib/certs", {"/x/ca.pem", "/x/certs"}},
      {"CURL_CA_BUNDLE wins over both", {"/b.pem", "/x/ca.pem", "/x/certs"}, "/lib/certs", {"/b.pem", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(certificateSources(c.env, c.libraryDir), c.want) << c.name;
}

// The answer's body, or the error's text.
std::string get(const testing::TlsSite& site) {
  HttpSession session(20, trackingCookieJar{});
  auto got = session.send(Context::background(), HttpRequest{"GET", site.url(), {}, "", ""});
  return got ? "body: " + got->body : "error: " + got.error().message;
}

TEST(CertificatesOverTLS, VerifiedAlikeFromFileDirectoryOrBundle) {
  testing::TempDir dir;
  testing::TlsSite site(dir.path());
  ASSERT_TRUE(site.ok());
  const std::string file = site.caFile(), certDir = site.caDir();
  struct Way {
    const char* name;
    const char *bundle, *certFile, *certDir;
  };
  const Way ways[] = {{"SSL_CERT_FILE", nullptr, file.c_str(), nullptr},
                      {"SSL_CERT_DIR", nullptr, nullptr, certDir.c_str()},
                      {"CURL_CA_BUNDLE over a wrong SSL_CERT_FILE", file.c_str(), "/nonexistent.pem", nullptr}};
  const std::pair<ServerCert, const char*> refused[] = {
      {ServerCert::selfSigned, "self-signed certificate"},
      {ServerCert::expired, "certificate has expired"},
      {ServerCert::wrongName, "no alternative certificate subject name matches target host name '127.0.0.1'"},
  };
  std::optional<std::string> firstErrors[3];
  for (const Way& w : ways) {
    TrustEnv env(w.bundle, w.certFile, w.certDir);
    site.use(ServerCert::good);
    EXPECT_EQ(get(site), "body: ok") << w.name;
    for (std::size_t i = 0; i < 3; ++i) {
      site.use(refused[i].first);
      const std::string got = get(site);
      EXPECT_NE(got.find(refused[i].second), std::string::npos) << w.name << ": " << got;
      // The same error text whichever way the authority was found.
      if (!firstErrors[i]) firstErrors[i] = got;
      EXPECT_EQ(got, *firstErrors[i]) << w.name;
    }
  }
}

// With no variable set the system's directory is used, verification on: the test authority is
// not in it, so its good certificate is refused like any unknown issuer's.
TEST(CertificatesOverTLS, SystemDirectoryRefusesAnUnknownAuthority) {
  testing::TempDir dir;
  testing::TlsSite site(dir.path());
  ASSERT_TRUE(site.ok());
  TrustEnv env(nullptr, nullptr, nullptr);
  site.use(ServerCert::good);
  EXPECT_EQ(get(site), "error: SSL certificate problem: unable to get local issuer certificate");
}

}  // namespace
}  // namespace quorvan::client
