// Proxy choice from the environment and the redirect rules, without a network.
#include <gtest/gtest.h>

#include "relay/proxy.h"
#include "relay/redirect.h"
#include "relay/relay_support.h"

namespace {

using namespace vantrel::relay;
using vantrel::testing::Environment;
using vantrel::testing::settings_with;

vantrel::url::Url url_of(std::string_view text) {
  auto parsed = vantrel::url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(vantrel::url::Url());
}

TEST(ProxyValue, SchemeDefaultsAndCredentials) {
  struct Case {
    const char* value;
    std::optional<Proxy> proxy;
  };
  const Case cases[] = {
      {"http://proxy.local:3128", Proxy{false, "proxy.local", 3128, {}, {}}},
      {"proxy.local:3128", Proxy{false, "proxy.local", 3128, {}, {}}},
      {"127.0.0.1:8080", Proxy{false, "127.0.0.1", 8080, {}, {}}},
      {"Proxy.Local", Proxy{false, "proxy.local", 80, {}, {}}},
      {"https://proxy.local", Proxy{true, "proxy.local", 443, {}, {}}},
      {"http://proxy.local:3128/some/path", Proxy{false, "proxy.local", 3128, {}, {}}},
      {"[::1]:3128", Proxy{false, "[::1]", 3128, {}, {}}},
      {"  http://p:1\n", Proxy{false, "p", 1, {}, {}}},
      {"http://user:p%40ss@proxy:1", Proxy{false, "proxy", 1, "user", "p@ss"}},
      {"http://user@proxy:1", Proxy{false, "proxy", 1, "user", ""}},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"socks5://proxy:1080", std::nullopt},
      {"ftp://proxy", std::nullopt},
      {"http://", std::nullopt},
      {"http://a b:1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_proxy(c.value), c.proxy) << c.value;
}

TEST(NoProxyList, EntriesAndTheHostsTheyMatch) {
  struct Case {
    const char* list;
    const char* url;
    bool direct;
  };
  const Case cases[] = {
      {"*", "http://anything.example/", true},
      {"*", "https://[::1]:1/", true},
      {"", "http://example.com/", false},
      {" , ,", "http://example.com/", false},
      {"example.com", "http://example.com/", true},
      {"example.com", "http://api.example.com/", true},
      {"example.com", "http://a.b.example.com:8080/", true},
      {"example.com", "http://notexample.com/", false},
      {"example.com", "http://example.com.evil/", false},
      {".example.com", "http://example.com/", true},
      {".example.com", "http://api.example.com/", true},
      {"EXAMPLE.Com.", "http://api.example.com/", true},
      {"api.example.com", "http://example.com/", false},
      {"b\xC3\xBC"
       "cher.example",
       "http://xn--bcher-kva.example/", true},
      {"localhost", "http://127.0.0.1/", false},
      {"127.0.0.1", "http://127.0.0.1:8080/", true},
      {"127.0.0.1", "http://127.0.0.2/", false},
      {"127.1", "http://127.0.0.1/", true},
      {"127.0.0.0/8", "http://127.200.3.4/", true},
      {"127.0.0.0/8", "http://128.0.0.1/", false},
      {"10.1.0.0/16", "http://10.1.255.1/", true},
      {"10.1.0.0/16", "http://10.2.0.1/", false},
      {"0.0.0.0/0", "http://8.8.8.8/", true},
      {"::1", "http://[::1]:9/", true},
      {"[::1]", "http://[::1]/", true},
      {"::1", "http://127.0.0.1/", false},
      {"fd00::/8", "http://[fd12:3456::1]/", true},
      {"fd00::/8", "http://[fe80::1]/", false},
      {"[fd00::]/8", "http://[fdff::1]/", true},
      {"example.com:8080", "http://example.com:8080/", true},
      {"example.com:8080", "http://example.com/", false},
      {"example.com:443", "https://example.com/", true},
      {"127.0.0.1:8080", "http://127.0.0.1:8080/", true},
      {"127.0.0.1:8080", "http://127.0.0.1:8081/", false},
      {"[::1]:8080", "http://[::1]:8080/", true},
      {"[::1]:8080", "http://[::1]:9/", false},
      {"a.com, b.com ,c.com", "http://b.com/", true},
      {"a.com,b.com", "http://d.com/", false},
      {"example.com:notaport,other.com", "http://example.com/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NoProxy(c.list).matches(url_of(c.url)), c.direct) << c.list << " " << c.url;
}

// An entry is read as a URL's host would be, so every IPv4 form a URL takes
// names its address; a range is written in the dotted form alone, as libcurl
// takes it, and any other form of it is no entry.
TEST(NoProxyList, AddressFormsOfEntriesAndRanges) {
  struct Case {
    const char* list;
    const char* url;
    bool direct;
  };
  const Case cases[] = {
      {"0x7f.0.0.1", "http://127.0.0.1/", true},
      {"2130706433", "http://127.0.0.1/", true},
      {"127.0.0.1.", "http://127.0.0.1/", true},
      {"127.1:8080", "http://127.0.0.1:8080/", true},
      {"127.1:8080", "http://127.0.0.1:8081/", false},
      // A leading zero is octal, as in a URL.
      {"010.0.0.1", "http://8.0.0.1/", true},
      {"010.0.0.1", "http://10.0.0.1/", false},
      {"127.0.0.1/32", "http://127.0.0.1/", true},
      {"127.0.0.1/33", "http://127.0.0.1/", false},
      {"127.1/8", "http://127.0.0.1/", false},
      {"0x7f.0.0.0/8", "http://127.0.0.1/", false},
      {"010.0.0.0/8", "http://10.0.0.1/", false},
      {"010.0.0.0/8", "http://8.0.0.1/", false},
      {"127.0.0.0./8", "http://127.0.0.1/", false},
      {"0:0:0:0:0:0:0:1", "http://[::1]/", true},
      {"::ffff:127.0.0.1", "http://[::ffff:7f00:1]/", true},
      {"::ffff:127.0.0.01", "http://[::ffff:7f00:1]/", false},
      {"1:2:3:4:5:6:7::", "http://[1:2:3:4:5:6:7:0]/", true},
      {"FD00::/8", "http://[fd00::1]/", true},
      {"::1/128", "http://[::1]/", true},
      {"::1/129", "http://[::1]/", false},
      {"fe80::1%eth0", "http://[fe80::1]/", false},
      {"::ffff:127.0.0.1", "http://127.0.0.1/", false},
      // Nothing before the port, or between the brackets: no entry.
      {":8080", "http://127.0.0.1:8080/", false},
      {"[]:8080", "http://[::1]:8080/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NoProxy(c.list).matches(url_of(c.url)), c.direct) << c.list << " " << c.url;
}

// The proxy chosen for an http and an https URL under an environment.
struct EnvironmentCase {
  Environment environment;
  std::optional<std::string> for_http;
  std::optional<std::string> for_https;
};

std::optional<std::string> chosen(const ProxySettings& proxies, const char* url) {
  const Proxy* proxy = proxies.proxy_for(url_of(url));
  if (!proxy) return std::nullopt;
  return proxy->address();
}

TEST(ProxyEnvironment, UpperCaseFirstThenLowerCase) {
  const EnvironmentCase cases[] = {
      {{}, {}, {}},
      {{{"HTTP_PROXY", "a:1"}}, "http://a:1", {}},
      {{{"http_proxy", "b:1"}}, "http://b:1", {}},
      {{{"HTTP_PROXY", "a:1"}, {"http_proxy", "b:1"}}, "http://a:1", {}},
      // Set at all, the upper-case name wins, even with no proxy address in it.
      {{{"HTTP_PROXY", ""}, {"http_proxy", "b:1"}}, {}, {}},
      {{{"HTTP_PROXY", "socks5://x:1"}, {"http_proxy", "b:1"}}, {}, {}},
      {{{"HTTPS_PROXY", " "}, {"https_proxy", "d:1"}, {"ALL_PROXY", "e:1"}}, "http://e:1", {}},
      {{{"ALL_PROXY", ""}, {"all_proxy", "f:1"}}, {}, {}},
      {{{"HTTPS_PROXY", "c:1"}}, {}, "http://c:1"},
      {{{"https_proxy", "https://d:2"}}, {}, "https://d:2"},
      {{{"HTTPS_PROXY", "c:1"}, {"https_proxy", "d:1"}}, {}, "http://c:1"},
      {{{"ALL_PROXY", "e:1"}}, "http://e:1", "http://e:1"},
      {{{"all_proxy", "f:1"}}, "http://f:1", "http://f:1"},
      {{{"ALL_PROXY", "e:1"}, {"all_proxy", "f:1"}}, "http://e:1", "http://e:1"},
      {{{"ALL_PROXY", "e:1"}, {"HTTP_PROXY", "a:1"}}, "http://a:1", "http://e:1"},
      {{{"all_proxy", "f:1"}, {"https_proxy", "d:1"}}, "http://f:1", "http://d:1"},
      // A CGI program takes no proxy from its environment.
      {{{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "a:1"}, {"HTTPS_PROXY", "c:1"}, {"ALL_PROXY", "e:1"}}, {}, {}},
      {{{"REQUEST_METHOD", ""}, {"http_proxy", "b:1"}, {"all_proxy", "f:1"}}, {}, {}},
      {{{"ALL_PROXY", "e:1"}, {"NO_PROXY", "api.example"}}, {}, {}},
      {{{"ALL_PROXY", "e:1"}, {"no_proxy", "api.example"}}, {}, {}},
      {{{"ALL_PROXY", "e:1"}, {"NO_PROXY", "other.example"}, {"no_proxy", "api.example"}}, "http://e:1", "http://e:1"},
      {{{"ALL_PROXY", "e:1"}, {"NO_PROXY", ""}, {"no_proxy", "api.example"}}, "http://e:1", "http://e:1"},
  };
  for (const EnvironmentCase& c : cases) {
    const ProxySettings proxies = ProxySettings::from_environment(settings_with(c.environment).environment);
    std::string description;
    for (const auto& [k, v] : c.environment) description.append(k).append("=").append(v).append(" ");
    EXPECT_EQ(chosen(proxies, "http://api.example/x"), c.for_http) << description;
    EXPECT_EQ(chosen(proxies, "https://api.example/x"), c.for_https) << description;
  }
}

Request request_of(const char* method, const char* url, bool with_body) {
  Request request;
  request.method = method;
  request.url = url_of(url);
  request.headers.add("Authorization", "Bearer t");
  request.headers.add("Cookie", "c=1");
  request.headers.add("cookie2", "x");
  request.headers.add("Proxy-Authorization", "Basic x");
  request.headers.add("WWW-Authenticate", "x");
  if (with_body) {
    request.headers.add("content-type", "application/json");
    request.headers.add("Content-Length", "2");
    request.headers.add("Content-Encoding", "identity");
    request.headers.add("Transfer-Encoding", "identity");
    request.body = std::string("{}");
  }
  return request;
}

class StreamStub final : public BodyStream {
 public:
  std::uint64_t length() const override { return 0; }
  std::size_t read(std::span<char>) override { return 0; }
};

TEST(Redirect, WhichRepliesAreFollowed) {
  Request memory = request_of("POST", "http://api.example/a/b?q", true);
  Request streamed = request_of("POST", "http://api.example/a/b?q", false);
  streamed.body = std::make_unique<StreamStub>();
  struct Case {
    int status;
    std::optional<std::string_view> location;
    const Request* request;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {301, "/c", &memory, "http://api.example/c"},
      {302, "d", &memory, "http://api.example/a/d"},
      {303, "https://other.example/x", &memory, "https://other.example/x"},
      {307, "//other.example:81/", &memory, "http://other.example:81/"},
      {308, "?r", &memory, "http://api.example/a/b?r"},
      {301, "/c", &streamed, "http://api.example/c"},
      {303, "/c", &streamed, "http://api.example/c"},
      // A streamed body cannot be sent again.
      {307, "/c", &streamed, std::nullopt},
      {308, "/c", &streamed, std::nullopt},
      {300, "/c", &memory, std::nullopt},
      {304, "/c", &memory, std::nullopt},
      {200, "/c", &memory, std::nullopt},
      {302, std::nullopt, &memory, std::nullopt},
      {302, "http://[::1/", &memory, std::nullopt},
      {302, "/caf\xE9", &memory, std::nullopt},
      {302, "/caf\xC3\xA9", &memory, "http://api.example/caf%C3%A9"},
      {302, "mailto:x", &memory, "mailto:x"},
      {302, "", &memory, "http://api.example/a/b?q"},
  };
  for (const Case& c : cases) {
    auto target = redirect_target(static_cast<std::uint16_t>(c.status), c.location, *c.request);
    EXPECT_EQ(target ? std::optional<std::string>(target->href()) : std::nullopt, c.target)
        << c.status << " " << c.location.value_or("(none)");
  }
}

TEST(Redirect, MethodBodyAndHeadersPerStatus) {
  struct Case {
    int status;
    const char* method;
    const char* next_method;
    bool body_kept;
  };
  const Case cases[] = {
      {301, "POST", "GET", false}, {302, "POST", "GET", false},     {303, "POST", "GET", false},
      {301, "PUT", "PUT", true},   {302, "DELETE", "DELETE", true}, {301, "GET", "GET", true},
      {303, "PUT", "GET", false},  {303, "GET", "GET", false},      {303, "HEAD", "HEAD", false},
      {307, "POST", "POST", true}, {308, "PUT", "PUT", true},       {307, "PATCH", "PATCH", true},
  };
  for (const Case& c : cases) {
    Request request = request_of(c.method, "http://api.example/a", true);
    redirect_request(request, static_cast<std::uint16_t>(c.status), url_of("http://api.example/b"));
    EXPECT_EQ(request.method, c.next_method) << c.status << " " << c.method;
    EXPECT_EQ(std::holds_alternative<std::string>(request.body), c.body_kept) << c.status << " " << c.method;
    for (const char* name : {"Content-Type", "Content-Length", "Content-Encoding", "Transfer-Encoding"}) {
      EXPECT_EQ(request.headers.contains(name), c.body_kept) << c.status << " " << c.method << " " << name;
    }
    // Same host and port: the credentials stay.
    EXPECT_TRUE(request.headers.contains("Authorization"));
    EXPECT_EQ(request.url.href(), "http://api.example/b");
  }
}

TEST(Redirect, CredentialsStayOnlyWithTheSameHostAndPort) {
  struct Case {
    const char* from;
    const char* to;
    bool kept;
  };
  const Case cases[] = {
      {"http://api.example/a", "http://api.example/b", true},
      {"http://api.example/a", "http://api.example:80/b", true},
      {"http://api.example:8080/a", "http://api.example:8080/b", true},
      {"https://api.example/a", "https://api.example:443/b", true},
      {"http://api.example/a", "http://api.example:81/b", false},
      {"http://api.example/a", "https://api.example/b", false},
      {"http://api.example/a", "http://cdn.example/b", false},
      {"http://127.0.0.1:1/a", "http://localhost:1/b", false},
  };
  for (const Case& c : cases) {
    Request request = request_of("GET", c.from, false);
    redirect_request(request, 302, url_of(c.to));
    for (const char* name : {"Authorization", "Cookie", "cookie2", "Proxy-Authorization", "WWW-Authenticate"}) {
      EXPECT_EQ(request.headers.contains(name), c.kept) << c.from << " -> " << c.to << " " << name;
    }
  }
}

TEST(Redirect, RefererIsThePreviousUrlExceptFromHttpsToHttp) {
  struct Case {
    const char* from;
    const char* to;
    std::optional<std::string> referer;
  };
  const Case cases[] = {
      {"http://api.example/a?q=1#frag", "http://api.example/b", "http://api.example/a?q=1"},
      {"http://api.example/a", "https://api.example/b", "http://api.example/a"},
      {"https://api.example/a", "https://cdn.example/b", "https://api.example/a"},
      {"https://api.example/a", "http://api.example/b", std::nullopt},
  };
  for (const Case& c : cases) {
    Request request = request_of("GET", c.from, false);
    request.headers.add("Referer", "http://earlier.example/");
    redirect_request(request, 301, url_of(c.to));
    std::optional<std::string> referer;
    for (const auto& [name, value] : request.headers.fields()) {
      if (name == "Referer") referer = value;
    }
    EXPECT_EQ(referer, c.referer) << c.from << " -> " << c.to;
  }
  // A Location with credentials: they are not carried to the next request.
  Request request = request_of("GET", "http://api.example/a", false);
  redirect_request(request, 302, url_of("http://u:p@api.example/b"));
  EXPECT_EQ(request.url.href(), "http://api.example/b");
}

}  // namespace
