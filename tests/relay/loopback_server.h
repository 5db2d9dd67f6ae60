// Loopback HTTP(S) servers for the relay's tests: each records the raw bytes of
// every request and answers with a reply its test scripts. Bound to 127.0.0.1
// or ::1 on a free port. A server can also be a CONNECT proxy that tunnels to
// another loopback server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::testing {

// Certificates made for this test run with the openssl command: a test
// authority, a server certificate it signed for localhost, 127.0.0.1 and ::1,
// and a self-signed one for the same names.
struct TestAuthority {
  std::string root_pem;
  std::string server_cert, server_key;  // paths
  std::string self_signed_cert, self_signed_key;
};

// Made on first use; a failure to make it fails the calling test.
const TestAuthority& test_authority();

struct RecordedRequest {
  std::string raw;  // head and body as they arrived
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The protocols the client offered by ALPN on this connection (TLS only).
  std::vector<std::string> alpn_offered;
  bool tls = false;

  // The first field of that name (any case), or none.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
  // The field names in the order they came.
  std::vector<std::string> header_names() const;
};

struct Reply {
  enum class Then { Close, KeepOpen, Hang };
  std::string bytes;  // written as they are
  Then then = Then::Close;

  // A complete reply with Content-Length and Connection: close.
  static Reply http(int status, std::string_view body,
                    const std::vector<std::pair<std::string, std::string>>& headers = {});
  static Reply json(int status, std::string_view body) {
    return http(status, body, {{"Content-Type", "application/json"}});
  }
  static Reply redirect(int status, std::string_view location) {
    return http(status, "moved", {{"Location", std::string(location)}});
  }
  // Closes the connection without a byte.
  static Reply close() { return {}; }
  // Never answers; the connection stays open until the server stops.
  static Reply hang() { return {"", Then::Hang}; }
};

class LoopbackServer {
 public:
  enum class Transport { Http, Https, HttpsSelfSigned };
  struct Options {
    Transport transport = Transport::Http;
    bool ipv6 = false;
    // CONNECT requests are tunnelled to their loopback target.
    bool connect_proxy = false;
  };
  using Handler = std::function<Reply(const RecordedRequest&)>;

  explicit LoopbackServer(Handler handler) : LoopbackServer(Options{}, std::move(handler)) {}
  LoopbackServer(Options options, Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>", "https://[::1]:<port>", ...
  std::string origin() const;
  std::string url(std::string_view path) const { return origin() + std::string(path); }

  std::vector<RecordedRequest> requests() const;
  std::size_t connection_count() const { return connections_.load(); }
  // Connections whose TLS handshake failed.
  std::size_t failed_handshakes() const { return failed_handshakes_.load(); }
  // Waits (a generous while) until `count` requests arrived.
  bool wait_for_requests(std::size_t count);

  // Stops serving: hanging replies end and their connections close.
  void stop();

 private:
  struct Connection;
  void accept_loop();
  void serve(const std::shared_ptr<Connection>& connection);
  void tunnel(Connection& connection, const RecordedRequest& request);

  Options options_;
  Handler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  void* tls_ = nullptr;  // SSL_CTX
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
  std::vector<std::shared_ptr<Connection>> open_;
  std::vector<std::thread> workers_;
  std::atomic<std::size_t> connections_{0};
  std::atomic<std::size_t> failed_handshakes_{0};
};

// A port on 127.0.0.1 where nothing listens (for refused connections).
std::uint16_t closed_port();

}  // namespace vantrel::testing
