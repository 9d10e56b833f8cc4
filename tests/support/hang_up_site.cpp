/*
 * Serves plain HTTP/1.1 on raw sockets from one thread. The constructor opens the listening socket
 * and a pipe and starts serve, which polls them with the open connections, collects input until
 * takeRequest yields a whole request, records it, and then answers or closes. The destructor ends
 * that loop through the pipe. Pages and recorded requests are shared with the test under mu_;
 * connections belong to serve alone.
 */
#include "support/hang_up_site.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace quorvan::testing {
namespace {

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Loops because send may take only part of the text. MSG_NOSIGNAL makes a write to a closed peer
// an error instead of a SIGPIPE; any error but EINTR drops the rest.
void sendAll(int fd, const std::string& s) {
  std::size_t at = 0;
  while (at < s.size()) {
    const ssize_t n = send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace

HangUpSite::HangUpSite() {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address leaves port 0, so bind picks a free port and getsockname reads it back. If
  // a step fails, port_ stays 0, ok() is false and no thread starts.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0 || getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe2(wakeFds_, O_CLOEXEC) != 0)
    return;
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HangUpSite::~HangUpSite() {
  // The byte makes poll in serve return. The descriptors are closed only after the join, as the
  // thread uses them until then.
  if (wakeFds_[1] >= 0) (void)write(wakeFds_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]})
    if (fd >= 0) close(fd);
}

void HangUpSite::page(const std::string& path, const std::string& contentType, const std::string& body) {
  std::lock_guard lock(mu_);
  pages_[path] = Page{contentType, body};
}

std::size_t HangUpSite::count(const std::string& method, const std::string& path) const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const Request& r : requests_) n += r.method == method && (path.empty() || r.path == path);
  return n;
}

bool HangUpSite::takeRequest(std::string& in, Request& out) {
  const std::size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const std::string head = in.substr(0, end);
  std::size_t length = 0;
  // Begins at the first line break, so the request line is skipped. The header name with its colon
  // is 15 characters, and strtoul passes over the space after it.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at + 2)) {
    const std::size_t next = head.find("\r\n", at + 2);
    const std::string line = lower(head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
    if (line.starts_with("content-length:")) length = std::strtoul(line.c_str() + 15, nullptr, 10);
  }
  // Waits for the body too; the 4 is the blank line's "\r\n\r\n". Without a Content-Length the
  // body counts as empty.
  if (in.size() < end + 4 + length) return false;
  const std::size_t sp = head.find(' ');
  const std::size_t sp2 = head.find(' ', sp + 1);
  out.method = head.substr(0, sp);
  out.path = head.substr(sp + 1, sp2 - sp - 1);
  out.path = out.path.substr(0, out.path.find('?'));
  in.erase(0, end + 4 + length);
  return true;
}

std::string HangUpSite::answer(const Request& r) {
  std::lock_guard lock(mu_);
  const auto it = pages_.find(r.path);
  const Page p = it == pages_.end() ? Page{"text/plain", "not found"} : it->second;
  return std::string("HTTP/1.1 ") + (it == pages_.end() ? "404 Not Found" : "200 OK") +
         "\r\nContent-Type: " + p.contentType + "\r\nContent-Length: " + std::to_string(p.body.size()) +
         "\r\nConnection: keep-alive\r\n\r\n" + p.body;
}

void HangUpSite::serve() {
  struct Conn {
    int fd;
    std::string in;
  };
  std::vector<Conn> conns;
  for (;;) {
    // Rebuilt each turn: the wake pipe is entry 0, the listener 1 and conns[i] entry i + 2.
    // Connections are therefore removed and added only after the loop over them.
    std::vector<pollfd> fds{{wakeFds_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (const Conn& c : conns) fds.push_back({c.fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    for (std::size_t i = 0; i + 2 < fds.size(); ++i) {
      if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Conn& c = conns[i];
      char buf[4096];
      const ssize_t n = read(c.fd, buf, sizeof buf);
      bool keep = n > 0;
      if (keep) c.in.append(buf, static_cast<std::size_t>(n));
      Request r;
      while (keep && takeRequest(c.in, r)) {
        {
          std::lock_guard lock(mu_);
          requests_.push_back(r);
        }
        // The request is already recorded here, so count includes it by the time the client sees
        // the connection close.
        if (r.method != "GET" && r.method != "HEAD") {
          keep = false;  // taken, and never answered
        } else {
          sendAll(c.fd, answer(r));
        }
      }
      if (!keep) {
        close(c.fd);
        c.fd = -1;
      }
    }
    std::erase_if(conns, [](const Conn& c) { return c.fd < 0; });
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) conns.push_back({fd, {}});
    }
  }
  for (const Conn& c : conns) close(c.fd);
}

}  // namespace quorvan::testing
