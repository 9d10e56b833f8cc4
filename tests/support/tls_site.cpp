/*
 * Runs a small HTTPS server on the loopback address that answers requests with a fixed "ok" and
 * can present one of four certificates. The constructor prepares a TLS context per certificate,
 * then opens the port and starts a thread running serve, which takes one connection at a time. The
 * thread and its owner communicate through the atomics current_ and stopping_.
 */
#include "support/tls_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>

namespace quorvan::testing {
namespace {

struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using Ctx = std::unique_ptr<SSL_CTX, CtxFree>;

constexpr long kDay = CertFields::kDay;

Ctx serverContext(X509* cert, EVP_PKEY* key) {
  Ctx ctx(SSL_CTX_new(TLS_server_method()));
  // The context takes its own references to certificate and key, so the caller may free its
  // certificate afterwards.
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

TlsSite::TlsSite(const std::string& dir) : authority_(dir), keys_(std::make_unique<Keys>()) {
  // In order: valid, self-signed, expired a day ago, and issued for another host. The position
  // matters, because serve uses the value of current_ as the index into contexts.
  const CertFields wanted[] = {
      {},
      {.selfSigned = true},
      {.from = -2 * kDay, .to = -kDay},
      {.name = "other.invalid", .altName = "DNS:other.invalid"},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const Certificate cert = authority_.sign(wanted[i]);
    if (!cert) return;
    keys_->contexts[i] = serverContext(cert.get(), authority_.serverKey());
    if (!keys_->contexts[i]) return;
  }

  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is zero, so the system picks a free one and getsockname reads it back.
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return;
  port_ = ntohs(addr.sin_port);
  // Started last: the contexts are complete before the thread reads them, and the socket is
  // already listening.
  thread_ = std::thread([this] { serve(); });
}

TlsSite::~TlsSite() {
  stopping_.store(true);
  if (listenFd_ >= 0) shutdown(listenFd_, SHUT_RDWR);  // wakes the accept
  // The descriptor is closed only after the join, so its number cannot be reused while the thread
  // may still accept on it. If the constructor returned early there may be no thread to join.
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
    // The choice is read once per connection, so a change of certificate applies from the next one
    // accepted.
    SSL* ssl = SSL_new(keys_->contexts[static_cast<std::size_t>(current_.load())].get());
    if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
      std::string request;
      char buf[4096];
      // Reads up to the blank line that ends the headers, or until about 64 KiB, an error or a
      // timeout. The answer is attempted in each case, and the request's content plays no part in
      // it.
      while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      SSL_write(ssl, kAnswer.data(), static_cast<int>(kAnswer.size()));
      SSL_shutdown(ssl);
    }
    // OpenSSL queues errors per thread, so those of a refused handshake would otherwise linger
    // into the next connection.
    ERR_clear_error();
    // SSL_free accepts null and doesn't close a descriptor given by SSL_set_fd, hence the separate
    // close.
    SSL_free(ssl);
    close(fd);
  }
}

}  // namespace quorvan::testing
