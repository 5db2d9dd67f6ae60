// What both commands rely on from the client, on the wire: redirects, proxies
// from the environment, TLS against given roots, and the error texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "relay/relay_support.h"
#include "relay/root_certificates.h"

namespace {

using namespace vantrel::testing;
using vantrel::relay::api_fetch;
using vantrel::relay::upload_image;

std::string port_of(const LoopbackServer& server) { return std::to_string(server.port()); }

// /r/N answers with `status` to /r/N-1; /r/0 answers 200 "done".
LoopbackServer::Handler countdown(int status) {
  return [status](const RecordedRequest& r) {
    if (r.target.starts_with("/r/") && r.target != "/r/0") {
      return Reply::redirect(status, "/r/" + std::to_string(std::stoi(r.target.substr(3)) - 1));
    }
    return Reply::http(200, "done");
  };
}

TEST(Redirects, EachStatusWithPostAndGet) {
  struct Case {
    int status;
    const char* method;
    bool with_body;
    const char* next_method;
    bool body_again;
  };
  const Case cases[] = {
      {301, "POST", true, "GET", false},   {302, "POST", true, "GET", false},   {303, "POST", true, "GET", false},
      {307, "POST", true, "POST", true},   {308, "POST", true, "POST", true},   {301, "GET", false, "GET", false},
      {302, "GET", false, "GET", false},   {303, "GET", false, "GET", false},   {307, "GET", false, "GET", false},
      {308, "GET", false, "GET", false},   {301, "PUT", true, "PUT", true},     {303, "HEAD", false, "HEAD", false},
      {303, "DELETE", true, "GET", false}, {308, "PATCH", true, "PATCH", true},
  };
  for (const Case& c : cases) {
    LoopbackServer server(countdown(c.status));
    const std::optional<std::string> body = c.with_body ? std::optional<std::string>(R"({"token":"t"})") : std::nullopt;
    const std::string answer = outcome(api_fetch(fetch_of(c.method, server.url("/r/1"), body, "s"), settings_with()));
    EXPECT_EQ(answer, fetched(200, std::string(c.next_method) == "HEAD" ? "\"\"" : "\"done\""));
    ASSERT_EQ(server.requests().size(), 2u) << c.status << " " << c.method;
    const RecordedRequest first = server.requests()[0];
    const RecordedRequest next = server.requests()[1];
    EXPECT_EQ(first.method, c.method);
    EXPECT_EQ(next.method + " " + next.target, std::string(c.next_method) + " /r/0") << c.status << " " << c.method;
    EXPECT_EQ(next.body, c.body_again ? *body : "") << c.status << " " << c.method;
    EXPECT_EQ(next.header("content-type").has_value(), c.body_again) << c.status << " " << c.method;
    EXPECT_EQ(next.header("Content-Length").has_value(), c.body_again) << c.status << " " << c.method;
    EXPECT_EQ(next.header("Authorization"), "Bearer s");
    EXPECT_EQ(next.header("Referer"), server.url("/r/1"));
  }
}

TEST(Redirects, TenInARowAreFollowedNotEleven) {
  LoopbackServer server(countdown(302));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/r/10")), settings_with())), fetched(200, "\"done\""));
  EXPECT_EQ(server.requests().size(), 11u);
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/r/11")), settings_with())),
            failure("error following redirect for url (" + server.url("/r/1") + ")"));
  EXPECT_EQ(server.requests().size(), 22u);
  EXPECT_EQ(outcome(upload_image(upload_to(server.origin() + "/r/11"), settings_with())),
            failure("error following redirect for url (" + server.url("/r/1") + ")"));
}

TEST(Redirects, AnotherPortGetsNoCredentials) {
  LoopbackServer other([](const RecordedRequest&) { return Reply::json(200, "{}"); });
  LoopbackServer first([&](const RecordedRequest& r) {
    if (r.target == "/same") return Reply::redirect(302, "/again");
    if (r.target == "/again") return Reply::redirect(307, other.url("/there"));
    return Reply::json(200, "{}");
  });
  const std::string url = "http://u:p@127.0.0.1:" + port_of(first) + "/same";
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", url, {}, "secret"), settings_with())), fetched(200, "\"{}\""));
  ASSERT_EQ(first.requests().size(), 2u);
  EXPECT_EQ(first.requests()[1].header_count("Authorization"), 2u);
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].header_count("Authorization"), 0u);
  EXPECT_EQ(other.requests()[0].header("Referer"), first.url("/again"));

  // The upload's token stays behind as well.
  LoopbackServer to_other([&](const RecordedRequest&) { return Reply::redirect(303, other.url("/stored")); });
  EXPECT_EQ(outcome(upload_image(upload_to(to_other.origin()), settings_with())), "{}");
  ASSERT_EQ(other.requests().size(), 2u);
  EXPECT_EQ(other.requests()[1].header_count("Authorization"), 0u);
}

TEST(Redirects, RefererNotFromHttpsToHttp) {
  LoopbackServer plain([](const RecordedRequest&) { return Reply::http(200, "plain"); });
  LoopbackServer secure({LoopbackServer::Transport::Https}, [&](const RecordedRequest& r) {
    if (r.target == "/down") return Reply::redirect(302, plain.url("/p"));
    return Reply::http(200, "secure");
  });
  LoopbackServer start([&](const RecordedRequest&) { return Reply::redirect(301, secure.url("/down")); });
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", start.url("/up")), settings_with())), fetched(200, "\"plain\""));
  ASSERT_EQ(secure.requests().size(), 1u);
  EXPECT_EQ(secure.requests()[0].header("Referer"), start.url("/up"));
  ASSERT_EQ(plain.requests().size(), 1u);
  EXPECT_FALSE(plain.requests()[0].header("Referer").has_value());
}

TEST(Redirects, LocationsThatAreNotFollowed) {
  LoopbackServer server([](const RecordedRequest& r) {
    if (r.target == "/none") return Reply::http(302, "no location");
    if (r.target == "/latin1") return Reply::http(301, "bad", {{"Location", "/caf\xE9"}});
    if (r.target == "/broken") return Reply::http(301, "bad", {{"Location", "http://[::1/"}});
    if (r.target == "/ftp") return Reply::redirect(302, "ftp://127.0.0.1/file");
    if (r.target == "/mail") return Reply::redirect(303, "mailto:someone@example.com");
    if (r.target == "/messy")
      return Reply::redirect(302, "HTTP://127.0.0.1:" + r.header("Host")->substr(10) + "/./a/../b?");
    return Reply::http(200, r.target);
  });
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/none")), settings_with())), fetched(302, "\"no location\""));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/latin1")), settings_with())), fetched(301, "\"bad\""));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/broken")), settings_with())), fetched(301, "\"bad\""));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/ftp")), settings_with())),
            failure("builder error for url (ftp://127.0.0.1/file)"));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/mail")), settings_with())),
            failure("builder error for url (mailto:someone@example.com)"));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/messy")), settings_with())), fetched(200, "\"/b?\""));
}

// A forward proxy that answers itself, so that the origin may be any name.
LoopbackServer::Handler proxy_answer(std::string text) {
  return [text = std::move(text)](const RecordedRequest&) { return Reply::http(200, text); };
}

TEST(Proxies, HttpUrlsGoThroughTheHttpProxy) {
  LoopbackServer proxy(proxy_answer("via proxy"));
  const std::string address = "127.0.0.1:" + port_of(proxy);
  for (const char* variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    const std::size_t before = proxy.requests().size();
    EXPECT_EQ(outcome(api_fetch(fetch_of("GET", "http://api.relay.test/v1/usage", {}, "s"),
                                settings_with({{variable, address}}))),
              fetched(200, "\"via proxy\""))
        << variable;
    ASSERT_EQ(proxy.requests().size(), before + 1) << variable;
    const RecordedRequest r = proxy.requests().back();
    EXPECT_EQ(r.method + " " + r.target, "GET http://api.relay.test/v1/usage");
    EXPECT_EQ(field_names(r), (std::vector<std::string>{"accept", "authorization", "host"})) << variable;
    EXPECT_EQ(r.header("Host"), "api.relay.test");
  }
  // The https proxy is not asked for http URLs.
  LoopbackServer origin([](const RecordedRequest&) { return Reply::http(200, "direct"); });
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", origin.url("/x")), settings_with({{"HTTPS_PROXY", address}}))),
            fetched(200, "\"direct\""));
}

TEST(Proxies, HttpsUrlsTunnelThroughConnect) {
  LoopbackServer origin({LoopbackServer::Transport::Https},
                        [](const RecordedRequest&) { return Reply::http(200, "secure origin"); });
  LoopbackServer proxy({LoopbackServer::Transport::Http, false, true}, proxy_answer("not tunnelled"));
  const std::string address = "http://127.0.0.1:" + port_of(proxy);
  std::size_t tunnels = 0;
  for (const char* variable : {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"}) {
    EXPECT_EQ(outcome(api_fetch(fetch_of("GET", origin.url("/v1/usage")), settings_with({{variable, address}}))),
              fetched(200, "\"secure origin\""))
        << variable;
    ASSERT_EQ(proxy.requests().size(), ++tunnels);
    const RecordedRequest connect = proxy.requests().back();
    EXPECT_EQ(connect.method + " " + connect.target, "CONNECT 127.0.0.1:" + port_of(origin));
    EXPECT_EQ(field_names(connect), (std::vector<std::string>{"host"})) << variable;
    ASSERT_EQ(origin.requests().size(), tunnels);
    EXPECT_EQ(origin.requests().back().target, "/v1/usage");
    EXPECT_EQ(origin.requests().back().alpn_offered, (std::vector<std::string>{"http/1.1"}));
  }
}

TEST(Proxies, NoProxyAndRequestMethodGoDirectly) {
  LoopbackServer proxy(proxy_answer("via proxy"));
  LoopbackServer origin([](const RecordedRequest&) { return Reply::http(200, "direct"); });
  const std::string address = "127.0.0.1:" + port_of(proxy);
  const Environment direct[] = {
      {{"HTTP_PROXY", address}, {"NO_PROXY", "127.0.0.1"}},
      {{"http_proxy", address}, {"no_proxy", "localhost,127.0.0.0/8"}},
      {{"ALL_PROXY", address}, {"NO_PROXY", "127.0.0.1:" + port_of(origin)}},
      {{"ALL_PROXY", address}, {"NO_PROXY", "*"}},
      {{"HTTP_PROXY", address}, {"ALL_PROXY", address}, {"REQUEST_METHOD", "POST"}},
  };
  for (const Environment& environment : direct) {
    EXPECT_EQ(outcome(api_fetch(fetch_of("GET", origin.url("/x")), settings_with(environment))),
              fetched(200, "\"direct\""));
  }
  EXPECT_EQ(proxy.connection_count(), 0u);
  // An entry for another port leaves the proxy in use.
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", origin.url("/x")),
                              settings_with({{"HTTP_PROXY", address}, {"NO_PROXY", "127.0.0.1:1"}}))),
            fetched(200, "\"via proxy\""));
}

TEST(Proxies, ChosenAgainForEachHop) {
  LoopbackServer origin([](const RecordedRequest&) { return Reply::http(200, "direct"); });
  LoopbackServer proxy([&](const RecordedRequest&) { return Reply::redirect(302, origin.url("/landed")); });
  const Environment environment = {{"HTTP_PROXY", "127.0.0.1:" + port_of(proxy)}, {"NO_PROXY", "127.0.0.1"}};
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", "http://api.relay.test/start"), settings_with(environment))),
            fetched(200, "\"direct\""));
  EXPECT_EQ(proxy.requests().size(), 1u);
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_EQ(origin.requests()[0].target, "/landed");
}

TEST(Proxies, UserInfoBecomesProxyAuthorization) {
  LoopbackServer forward(proxy_answer("via proxy"));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", "http://api.relay.test/x"),
                              settings_with({{"HTTP_PROXY", "http://us%40er:p%20w@127.0.0.1:" + port_of(forward)}}))),
            fetched(200, "\"via proxy\""));
  ASSERT_EQ(forward.requests().size(), 1u);
  EXPECT_EQ(forward.requests()[0].header("Proxy-Authorization"), "Basic dXNAZXI6cCB3");

  LoopbackServer origin({LoopbackServer::Transport::Https},
                        [](const RecordedRequest&) { return Reply::http(200, "s"); });
  LoopbackServer tunnel({LoopbackServer::Transport::Http, false, true}, proxy_answer("x"));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", origin.url("/x")),
                              settings_with({{"HTTPS_PROXY", "http://u:p@127.0.0.1:" + port_of(tunnel)}}))),
            fetched(200, "\"s\""));
  ASSERT_EQ(tunnel.requests().size(), 1u);
  EXPECT_EQ(tunnel.requests()[0].header("Proxy-Authorization"), "Basic dTpw");
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_FALSE(origin.requests()[0].header("Proxy-Authorization").has_value());
}

TEST(Proxies, ProxyOverTls) {
  LoopbackServer proxy({LoopbackServer::Transport::Https}, proxy_answer("via tls proxy"));
  EXPECT_EQ(
      outcome(api_fetch(fetch_of("GET", "http://api.relay.test/x"), settings_with({{"HTTP_PROXY", proxy.origin()}}))),
      fetched(200, "\"via tls proxy\""));
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_TRUE(proxy.requests()[0].tls);
  LoopbackServer untrusted({LoopbackServer::Transport::HttpsSelfSigned}, proxy_answer("no"));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", "http://api.relay.test/x"),
                              settings_with({{"HTTP_PROXY", untrusted.origin()}}))),
            failure("error sending request for url (http://api.relay.test/x)"));
}

TEST(Proxies, ProxyFailuresNameTheRequestedUrl) {
  const std::string refused = "127.0.0.1:" + std::to_string(closed_port());
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", "http://api.relay.test/x"), settings_with({{"HTTP_PROXY", refused}}))),
            failure("error sending request for url (http://api.relay.test/x)"));
  LoopbackServer refusing({LoopbackServer::Transport::Http, false, false},
                          [](const RecordedRequest&) { return Reply::http(407, ""); });
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", "https://api.relay.test/x"),
                              settings_with({{"HTTPS_PROXY", "127.0.0.1:" + port_of(refusing)}}))),
            failure("error sending request for url (https://api.relay.test/x)"));
}

// Sets process environment variables for one test and puts them back.
class ProcessEnvironment {
 public:
  ProcessEnvironment(std::initializer_list<std::pair<const char*, std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, value.c_str(), 1);
    }
  }
  ~ProcessEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Proxies, LibcurlReadsNoVariableOfItsOwn) {
  LoopbackServer proxy(proxy_answer("via proxy"));
  LoopbackServer origin([](const RecordedRequest&) { return Reply::http(200, "direct"); });
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closed_port());
  ProcessEnvironment process(
      {{"http_proxy", nowhere}, {"HTTP_PROXY", nowhere}, {"all_proxy", nowhere}, {"no_proxy", "*"}, {"NO_PROXY", "*"}});
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", origin.url("/x")), settings_with())), fetched(200, "\"direct\""));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", origin.url("/x")),
                              settings_with({{"HTTP_PROXY", "127.0.0.1:" + port_of(proxy)}}))),
            fetched(200, "\"via proxy\""));
}

TEST(Tls, TrustedServerAndAlpnOffer) {
  for (bool ipv6 : {false, true}) {
    LoopbackServer server({LoopbackServer::Transport::Https, ipv6},
                          [](const RecordedRequest&) { return Reply::json(200, R"({"url":"u"})"); });
    EXPECT_EQ(outcome(upload_image(upload_to(server.origin()), settings_with())), R"({"url":"u"})");
    EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/x")), settings_with())),
              fetched(200, R"("{\"url\":\"u\"}")"));
    ASSERT_EQ(server.requests().size(), 2u);
    for (const RecordedRequest& r : server.requests()) {
      EXPECT_TRUE(r.tls);
      EXPECT_EQ(r.alpn_offered, (std::vector<std::string>{"http/1.1"}));
      EXPECT_EQ(r.version, "HTTP/1.1");
    }
  }
}

TEST(Tls, UntrustedServerIsRefused) {
  LoopbackServer self_signed({LoopbackServer::Transport::HttpsSelfSigned},
                             [](const RecordedRequest&) { return Reply::http(200, "x"); });
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", self_signed.url("/x?q")), settings_with())),
            failure("error sending request for url (" + self_signed.url("/x?q") + ")"));
  self_signed.stop();  // the server's side of the handshake has ended too
  EXPECT_GE(self_signed.failed_handshakes(), 1u);
  EXPECT_TRUE(self_signed.requests().empty());
}

TEST(Tls, CompiledInRootsAloneAreTrusted) {
  // Not even when every usual variable points at the test authority.
  LoopbackServer server({LoopbackServer::Transport::Https},
                        [](const RecordedRequest&) { return Reply::http(200, "x"); });
  const std::string root_file = ::testing::TempDir() + "relay_test_root.pem";
  std::FILE* f = std::fopen(root_file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(test_authority().root_pem.c_str(), f);
  std::fclose(f);
  ProcessEnvironment process(
      {{"SSL_CERT_FILE", root_file}, {"CURL_CA_BUNDLE", root_file}, {"SSL_CERT_DIR", ::testing::TempDir()}});
  const auto program_roots = vantrel::relay::compiled_root_certificates();
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", server.url("/x")), settings_with({}, program_roots))),
            failure("error sending request for url (" + server.url("/x") + ")"));
  EXPECT_TRUE(server.requests().empty());
}

TEST(ErrorTexts, TheUrlInItsNormalFormWithoutCredentials) {
  const std::string port = std::to_string(closed_port());
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", "HTTP://user:pw@127.0.0.1:" + port + "/a/../b?q#f"), settings_with())),
            failure("error sending request for url (http://127.0.0.1:" + port + "/b?q#f)"));
  EXPECT_EQ(outcome(api_fetch(fetch_of("GET", "http://[::1]:" + port + "/"), settings_with())),
            failure("error sending request for url (http://[::1]:" + port + "/)"));
}

}  // namespace
