#pragma once
// A certificate authority made for one test, and the server certificates it signs. The
// authority's certificate is written into the test's directory as a PEM file (ca.pem) and as a
// hashed directory (certs/, as c_rehash lays one out), the two forms a session can be told to
// trust. Every server certificate it makes is for one server key; one certificate can also be
// written as PEM files for a server that reads its certificate and key from files.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace quorvan::testing {

// What a server certificate says, and who signs it.
struct CertFields {
  static constexpr long kDay = 24 * 3600;
  const char* name = "127.0.0.1";        // the subject's common name
  const char* altName = "IP:127.0.0.1";  // the subject alternative name
  long from = -kDay;                     // valid from, seconds from now
  long to = 30 * kDay;                   // valid until, seconds from now
  bool selfSigned = false;               // signed by the server key instead of the authority
};

struct X509Free {
  void operator()(X509* c) const { X509_free(c); }
};
using Certificate = std::unique_ptr<X509, X509Free>;

class TestAuthority {
 public:
  explicit TestAuthority(const std::string& dir);  // writes ca.pem and certs/ into dir
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  bool ok() const { return ok_; }  // the authority is made and written
  std::string caFile() const { return dir_ + "/ca.pem"; }
  std::string caDir() const { return dir_ + "/certs"; }

  // A certificate for the server key; null when it could not be made.
  Certificate sign(const CertFields& fields);
  EVP_PKEY* serverKey() const;

  // A certificate signed as fields say, written with the server key as PEM files into the
  // directory; their paths, or empty paths when something failed.
  struct ServerFiles {
    std::string certFile, keyFile;
  };
  ServerFiles writeServer(const CertFields& fields);

 private:
  struct Keys;
  std::string dir_;
  std::unique_ptr<Keys> keys_;
  long serial_ = 1;  // the authority's own; each certificate it signs takes the next
  bool ok_ = false;
};

}  // namespace quorvan::testing
