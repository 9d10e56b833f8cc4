#pragma once
// A loopback HTTPS server for the certificate tests. It makes a certificate authority for the
// run (test_authority.h) and four server certificates: one the authority signed for 127.0.0.1,
// one signed by itself, one the authority signed that has expired, and one the authority signed
// for another host name. Every connection is answered with "ok" over the certificate chosen
// last; nothing else is served.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "support/test_authority.h"

namespace quorvan::testing {

enum class ServerCert { good, selfSigned, expired, wrongName };

class TlsSite {
 public:
  explicit TlsSite(const std::string& dir);  // writes ca.pem and certs/ into dir
  ~TlsSite();
  TlsSite(const TlsSite&) = delete;
  TlsSite& operator=(const TlsSite&) = delete;

  bool ok() const { return port_ > 0; }  // set up and listening
  std::string url() const;               // https://127.0.0.1:PORT/
  std::string caFile() const { return authority_.caFile(); }
  std::string caDir() const { return authority_.caDir(); }
  void use(ServerCert c) { current_.store(static_cast<int>(c)); }

 private:
  struct Keys;
  void serve();

  TestAuthority authority_;
  std::unique_ptr<Keys> keys_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<int> current_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace quorvan::testing
