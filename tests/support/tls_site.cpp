#include "support/tls_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace quorvan::testing {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Ctx = std::unique_ptr<SSL_CTX, CtxFree>;

constexpr long kDay = 24 * 3600;

Key newKey() { return Key(EVP_EC_gen("P-256")); }

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  const bool added = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return added;
}

// A certificate for key, named cn, valid from `from` to `to` seconds from now, signed by
// issuerKey as issuer (itself when issuer is null).
Cert makeCert(EVP_PKEY* key, const char* cn, long serial, long from, long to, X509* issuer, EVP_PKEY* issuerKey,
              bool authority, const char* altName) {
  Cert cert(X509_new());
  if (!cert) return nullptr;
  X509* c = cert.get();
  X509_set_version(c, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
  X509_gmtime_adj(X509_getm_notBefore(c), from);
  X509_gmtime_adj(X509_getm_notAfter(c), to);
  X509_set_pubkey(c, key);
  X509_NAME* name = X509_get_subject_name(c);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : c;
  bool ok = authority ? addExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE") &&
                            addExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign")
                      : addExtension(c, signer, NID_basic_constraints, "CA:FALSE") &&
                            addExtension(c, signer, NID_subject_alt_name, altName);
  if (!ok || X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

bool writePEM(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const bool ok = PEM_write_X509(f, cert) == 1;
  return std::fclose(f) == 0 && ok;
}

Ctx serverContext(X509* cert, EVP_PKEY* key) {
  Ctx ctx(SSL_CTX_new(TLS_server_method()));
  if (!ctx || SSL_CTX_use_certificate(ctx.get(), cert) != 1 || SSL_CTX_use_PrivateKey(ctx.get(), key) != 1)
    return nullptr;
  // Every connection shakes hands in full, so a certificate is never skipped by a resumption.
  SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(ctx.get(), SSL_OP_NO_TICKET);
  return ctx;
}

}  // namespace

struct TlsSite::Keys {
  std::array<Ctx, 4> contexts;  // by ServerCert
};

TlsSite::TlsSite(const std::string& dir) : dir_(dir), keys_(std::make_unique<Keys>()) {
  Key caKey = newKey(), leafKey = newKey();
  if (!caKey || !leafKey) return;
  Cert ca = makeCert(caKey.get(), "quorvan test authority", 1, -kDay, 30 * kDay, nullptr, nullptr, true, nullptr);
  if (!ca) return;
  Cert certs[] = {
      makeCert(leafKey.get(), "127.0.0.1", 2, -kDay, 30 * kDay, ca.get(), caKey.get(), false, "IP:127.0.0.1"),
      makeCert(leafKey.get(), "127.0.0.1", 3, -kDay, 30 * kDay, nullptr, nullptr, false, "IP:127.0.0.1"),
      makeCert(leafKey.get(), "127.0.0.1", 4, -2 * kDay, -kDay, ca.get(), caKey.get(), false, "IP:127.0.0.1"),
      makeCert(leafKey.get(), "other.invalid", 5, -kDay, 30 * kDay, ca.get(), caKey.get(), false, "DNS:other.invalid"),
  };
  for (std::size_t i = 0; i < 4; ++i) {
    if (!certs[i]) return;
    keys_->contexts[i] = serverContext(certs[i].get(), leafKey.get());
    if (!keys_->contexts[i]) return;
  }
  std::error_code ec;
  std::filesystem::create_directory(caDir(), ec);
  char hashName[32];
  std::snprintf(hashName, sizeof hashName, "/%08lx.0", X509_NAME_hash_ex(X509_get_subject_name(ca.get()), nullptr, nullptr, nullptr));
  if (ec || !writePEM(caFile(), ca.get()) || !writePEM(caDir() + hashName, ca.get())) return;

  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

TlsSite::~TlsSite() {
  stopping_.store(true);
  if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);  // wakes the accept
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
}

std::string TlsSite::url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

void TlsSite::serve() {
  // A client that refuses the certificate hangs up: writing to it fails here instead of raising
  // SIGPIPE (a signal that a write raises goes to the writing thread).
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  static constexpr std::string_view kAnswer =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
  while (!stopping_.load()) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // A client that stops talking cannot hold the server.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(keys_->contexts[static_cast<std::size_t>(current_.load())].get());
    if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      SSL_write(ssl, kAnswer.data(), static_cast<int>(kAnswer.size()));
      SSL_shutdown(ssl);
    }
    ERR_clear_error();
    SSL_free(ssl);
    close(fd);
  }
}

}  // namespace quorvan::testing
