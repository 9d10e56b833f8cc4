// A session with an https site never goes on over plain http: a redirect from the TLS site to an
// http address (the same host on another port, as a misconfigured or hostile site would send)
// is refused with its own error, and nothing, the session cookie least of all, reaches the
// http address. The TLS site is a local one with a certificate authority made for the test.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "client/client.h"
#include "client/http_session.h"
#include "support/fake_site.h"
#include "support/temp_dir.h"
#include "support/test_authority.h"
#include "support/trust_env.h"

namespace quorvan::client {
namespace {

class SecureRedirect : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(authority.ok() && !server.certFile.empty());
    ASSERT_TRUE(tls.is_valid());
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
  quorvan::testing::TestAuthority authority{dir.path()};
  quorvan::testing::TestAuthority::ServerFiles server = authority.writeServer({});
  quorvan::testing::TrustEnv trust{nullptr, authority.caFile().c_str(), nullptr};
  httplib::SSLServer tls{server.certFile.c_str(), server.keyFile.c_str()};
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
