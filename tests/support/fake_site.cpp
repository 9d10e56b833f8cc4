/*
 * Runs an HTTP server on its own thread and hands requests to handle, which records each one
 * before it looks for a route. The lock mu_ guards the routes, the recorded requests and the stop
 * flag, which tests and server threads share. Stopping sets the flag, wakes stalled handlers and
 * then joins the thread; the destructor does the same.
 */
#include "support/fake_site.h"

namespace quorvan::testing {

FakeSite::FakeSite() {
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

FakeSite::~FakeSite() { stop(); }

void FakeSite::on(const std::string& method, const std::string& pathPattern, Handler h) {
  std::lock_guard lock(mu_);
  // New routes go to the front because handle takes the first match.
  routes_.insert(routes_.begin(), Route{method, std::regex(pathPattern), std::move(h)});
}

void FakeSite::reply(const std::string& method, const std::string& pathPattern, int status,
                     const std::string& contentType, const std::string& body) {
  on(method, pathPattern, [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_content(body, contentType.c_str());
  });
}

void FakeSite::stop() {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  // Wakes handlers waiting in stall; otherwise the join below could last until their time runs
  // out.
  stopCv_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeSite::handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest r;
  r.method = req.method;
  r.target = req.target;
  // For "/a?x=1" the path is "/a" and the query "x=1"; without "?" the path is the whole target.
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
  // Called without the lock, since stall takes mu_ itself and would deadlock.
  if (h) {
    h(req, res);
  } else {
    res.status = 404;
    res.set_content("not found", "text/plain");
  }
}

}  // namespace quorvan::testing
