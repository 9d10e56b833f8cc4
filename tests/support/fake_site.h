#pragma once
// A loopback fake of the forum site for client tests: a cpp-httplib server on 127.0.0.1 and a
// free port, serving in its own thread, that records every request it receives. Routes are
// matched on the raw request path (without the query) as a full regular expression; a request
// that matches none gets 404 with the body "not found".
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quorvan::testing {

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

  FakeSite() {
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    const char* all = ".*";
    server_.Get(all, dispatch);
    server_.Post(all, dispatch);
    server_.Put(all, dispatch);
    server_.Patch(all, dispatch);
    server_.Delete(all, dispatch);
    server_.Options(all, dispatch);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeSite() { stop(); }
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  int port() const { return port_; }
  // The origin, "http://127.0.0.1:PORT", without a trailing slash.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Registers a handler for a method ("*" for any) and a raw path pattern; later routes win.
  void on(const std::string& method, const std::string& pathPattern, Handler h) {
    std::lock_guard lock(mu_);
    routes_.insert(routes_.begin(), Route{method, std::regex(pathPattern), std::move(h)});
  }
  // Shorthand: answer with a fixed status, content type and body.
  void reply(const std::string& method, const std::string& pathPattern, int status, const std::string& contentType,
             const std::string& body) {
    on(method, pathPattern, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, contentType.c_str());
    });
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  RecordedRequest last() const {
    std::lock_guard lock(mu_);
    return requests_.empty() ? RecordedRequest{} : requests_.back();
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

  void stop() {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    stopCv_.notify_all();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };

  void handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    r.target = req.target;
    auto q = req.target.find('?');
    r.path = req.target.substr(0, q);
    if (q != std::string::npos) r.query = req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
    r.body = req.body;
    for (const auto& [name, file] : req.files) r.files[name] = file.content;
    Handler h;
    {
      std::lock_guard lock(mu_);
      requests_.push_back(r);
      for (const Route& route : routes_) {
        if ((route.method == "*" || route.method == req.method) && std::regex_match(r.path, route.pattern)) {
          h = route.handler;
          break;
        }
      }
    }
    if (h) {
      h(req, res);
    } else {
      res.status = 404;
      res.set_content("not found", "text/plain");
    }
  }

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
