#pragma once
// A loopback site that takes every request that changes something (any method but GET and HEAD)
// and hangs up without an answer, as a site does that drops the connection after a post has
// reached it. GET requests are answered from fixed pages, on keep-alive connections, so that a
// client reuses the connection for what it sends next. It counts what arrived, by method and
// path, at the server: a request that the client sends again shows up twice.
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvan::testing {

class HangUpSite {
 public:
  HangUpSite();
  ~HangUpSite();
  HangUpSite(const HangUpSite&) = delete;
  HangUpSite& operator=(const HangUpSite&) = delete;

  bool ok() const { return port_ > 0; }  // set up and listening
  // The origin, "http://127.0.0.1:PORT", without a trailing slash.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The page a GET of path (without its query) is answered with; other paths get 404.
  void page(const std::string& path, const std::string& contentType, const std::string& body);

  // How many requests came with that method (and that path, when one is given).
  std::size_t count(const std::string& method, const std::string& path = "") const;

 private:
  struct Request {
    std::string method, path;
  };
  struct Page {
    std::string contentType, body;
  };
  void serve();
  // One request taken from the front of a connection's input: false until it is complete.
  static bool takeRequest(std::string& in, Request& out);
  std::string answer(const Request& r);

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::map<std::string, Page> pages_;
  std::vector<Request> requests_;
};

}  // namespace quorvan::testing
