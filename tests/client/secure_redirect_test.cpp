// A session with an https site never goes on over plain http: a redirect from the TLS site to an
// http address (the same host on another port, as a misconfigured or hostile site would send)
// is refused with its own error, and nothing, the session cookie least of all, reaches the
// http address. The TLS site is a local one with a certificate authority made for the test.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "client/client.h"
#include "client/http_session.h"
#include "support/fake_site.h"
#include "support/temp_dir.h"
#include "support/trust_env.h"

namespace quorvan::client {
namespace {

// A certificate authority and a certificate for 127.0.0.1 that it signed, written as PEM files.
class TestAuthority {
 public:
  explicit TestAuthority(const std::string& dir)
      : caFile(dir + "/ca.pem"), certFile(dir + "/cert.pem"), keyFile(dir + "/key.pem") {
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* ca = certificate(caKey, caKey, nullptr, "quorvan test authority", true);
    X509* leaf = certificate(key, caKey, ca, "127.0.0.1", false);
    write(caFile, [&](FILE* f) { PEM_write_X509(f, ca); });
    write(certFile, [&](FILE* f) { PEM_write_X509(f, leaf); });
    write(keyFile, [&](FILE* f) { PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(leaf);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
  }
  const std::string caFile, certFile, keyFile;

 private:
  static void extend(X509* x, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  static X509* certificate(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* name, bool authority) {
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), authority ? 1 : 2);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : X509_get_subject_name(x));
    if (authority) {
      extend(x, issuer, NID_basic_constraints, "critical,CA:TRUE");
      extend(x, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      extend(x, issuer, NID_basic_constraints, "CA:FALSE");
      extend(x, issuer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    X509_sign(x, signer, EVP_sha256());
    return x;
  }
  template <class F>
  static void write(const std::string& path, F f) {
    FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr) << path;
    f(out);
    std::fclose(out);
  }
};

class SecureRedirect : public ::testing::Test {
 protected:
  void SetUp() override {
    port = tls.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { tls.listen_after_bind(); });
  }
  void TearDown() override {
    tls.stop();
    if (thread.joinable()) thread.join();
  }
  std::unique_ptr<Client> client() {
    Config cfg;
    cfg.BaseURL = "https://127.0.0.1:" + std::to_string(port);
    cfg.Cookie = "bbs_auth=1374.secret";
    cfg.TimeoutSec = 10;
    auto c = New(cfg);
    return c;
  }

  quorvan::testing::TempDir dir;
  TestAuthority authority{dir.path()};
  quorvan::testing::TrustEnv trust{nullptr, authority.caFile.c_str(), nullptr};
  httplib::SSLServer tls{authority.certFile.c_str(), authority.keyFile.c_str()};
  int port = 0;
  std::thread thread;
  quorvan::testing::FakeSite plain;  // the http address the TLS site sends the session to
};

TEST_F(SecureRedirect, RedirectToHttpIsRefusedAndSendsNothing) {
  plain.reply("GET", "/.*", 200, "application/json", R"({"topic":{"id":"7"},"posts":[]})");
  tls.Get("/topic/7", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "bbs_session=s3cret; Secure; Path=/");
    res.set_redirect("http://127.0.0.1:" + std::to_string(plain.port()) + "/topic/7");
  });
  tls.Get("/topic/8", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect("/topic/9"); });
  tls.Get("/topic/9", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"topic":{"id":"9","title":"安全"},"posts":[]})", "application/json");
  });
  auto c = client();

  // Over TLS, a redirect within https is followed as before.
  auto fine = c->Topic(Context::background(), "8");
  ASSERT_TRUE(fine) << fine.error().message;
  EXPECT_EQ(fine->topic.Title, "安全");

  auto got = c->Topic(Context::background(), "7");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, kInsecureRedirect);
  EXPECT_TRUE(plain.requests().empty());

  // The next operation starts over https again; the http address still sees nothing.
  ASSERT_TRUE(c->Topic(Context::background(), "8"));
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace quorvan::client
