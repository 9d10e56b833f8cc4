#pragma once
// A loopback fake of the forum site for client tests: a cpp-httplib server on 127.0.0.1 and a
// free port, serving in its own thread, that records every request it receives. Routes are
// matched on the raw request path (without the query) as a full regular expression; a request
// that matches none gets 404 with the body "not found". The server itself is built once, in
// fake_site.cpp, not in every test that uses it.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quorvan::testing {

// The content types of the answers the tests serve.
inline constexpr const char* kJSON = "application/json";
inline constexpr const char* kHTML = "text/html; charset=utf-8";

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // raw path, before "?"
  std::string query;   // raw query, after "?" (empty when none)
  std::multimap<std::string, std::string, httplib::detail::ci> headers;
  std::string body;                          // raw body (empty for multipart bodies, see files)
  std::map<std::string, std::string> files;  // multipart form fields: name to content

  bool has(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

class FakeSite {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeSite();
  ~FakeSite();
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  int port() const { return port_; }
  // The origin, "http://127.0.0.1:PORT", without a trailing slash.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Registers a handler for a method ("*" for any) and a raw path pattern; later routes win.
  void on(const std::string& method, const std::string& pathPattern, Handler h);
  // Shorthand: answer with a fixed status, content type and body.
  void reply(const std::string& method, const std::string& pathPattern, int status, const std::string& contentType,
             const std::string& body);

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  RecordedRequest last() const {
    std::lock_guard lock(mu_);
    return requests_.empty() ? RecordedRequest{} : requests_.back();
  }
  // The last request with that method and raw path, if any.
  std::optional<RecordedRequest> find(const std::string& method, const std::string& path) const {
    std::lock_guard lock(mu_);
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
      if (it->method == method && it->path == path) return *it;
    return std::nullopt;
  }
  // How many requests came with that method (and that raw path, when one is given).
  std::size_t count(const std::string& method, std::optional<std::string> path = std::nullopt) const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const RecordedRequest& r : requests_) n += r.method == method && (!path || r.path == *path);
    return n;
  }
  void clear() {
    std::lock_guard lock(mu_);
    requests_.clear();
  }

  // For handlers that stall: waits up to max, or until the site stops, whichever is first.
  void stall(std::chrono::milliseconds max) {
    std::unique_lock lock(mu_);
    stopCv_.wait_for(lock, max, [this] { return stopping_; });
  }

  void stop();

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };

  void handle(const httplib::Request& req, httplib::Response& res);

  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mu_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace quorvan::testing
