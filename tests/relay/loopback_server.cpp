#include "relay/loopback_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantrel::testing {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct Authority {
  std::filesystem::path dir;
  TestAuthority files;
  std::string failure;

  Authority() {
    char pattern[] = "/tmp/vantrel-relay-ca-XXXXXX";
    if (!mkdtemp(pattern)) {
      failure = "cannot make a temporary folder";
      return;
    }
    dir = pattern;
    const std::string d = dir.string() + "/";
    const std::string openssl = VANTREL_OPENSSL;
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string names = "subjectAltName=DNS:localhost,DNS:api.localhost,IP:127.0.0.1,IP:::1";
    std::ofstream(d + "server.ext") << names << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
    const bool made =
        run(openssl + " req -x509" + key + " -keyout " + d + "root.key -out " + d + "root.pem -days 2" +
            " -subj '/CN=Vantrel Test Root' -addext basicConstraints=critical,CA:TRUE" +
            " -addext keyUsage=critical,keyCertSign,cRLSign") &&
        run(openssl + " req" + key + " -keyout " + d + "server.key -out " + d + "server.csr -subj /CN=localhost") &&
        run(openssl + " x509 -req -in " + d + "server.csr -CA " + d + "root.pem -CAkey " + d +
            "root.key -CAcreateserial -out " + d + "server.pem -days 2 -extfile " + d + "server.ext") &&
        run(openssl + " req -x509" + key + " -keyout " + d + "self.key -out " + d + "self.pem -days 2" +
            " -subj /CN=localhost -addext " + names);
    if (!made) {
      failure = "the openssl command could not make the test certificates";
      return;
    }
    files.root_pem = read_file(d + "root.pem");
    files.server_cert = d + "server.pem";
    files.server_key = d + "server.key";
    files.self_signed_cert = d + "self.pem";
    files.self_signed_key = d + "self.key";
  }
  ~Authority() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

int alpn_select(SSL* ssl, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
                unsigned int in_length, void*) {
  auto* offered = static_cast<std::vector<std::string>*>(SSL_get_app_data(ssl));
  bool has_http11 = false;
  for (unsigned i = 0; i < in_length;) {
    const unsigned n = in[i];
    std::string name(reinterpret_cast<const char*>(in + i + 1), std::min(n, in_length - i - 1));
    if (name == "http/1.1") {
      *out = in + i + 1;
      *out_length = static_cast<unsigned char>(n);
      has_http11 = true;
    }
    if (offered) offered->push_back(std::move(name));
    i += 1 + n;
  }
  return has_http11 ? SSL_TLSEXT_ERR_OK : SSL_TLSEXT_ERR_NOACK;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

const TestAuthority& test_authority() {
  static Authority authority;
  if (!authority.failure.empty()) ADD_FAILURE() << authority.failure;
  return authority.files;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (lower(n) == lower(name)) return v;
  }
  return std::nullopt;
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& [n, v] : headers) count += lower(n) == lower(name);
  return count;
}

std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const auto& [n, v] : headers) names.push_back(n);
  return names;
}

Reply Reply::http(int status, std::string_view body, const std::vector<std::pair<std::string, std::string>>& headers) {
  Reply reply;
  reply.bytes = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  for (const auto& [name, value] : headers) reply.bytes.append(name).append(": ").append(value).append("\r\n");
  reply.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  reply.bytes += body;
  return reply;
}

struct LoopbackServer::Connection {
  int fd = -1;
  SSL* ssl = nullptr;
  std::vector<std::string> alpn;

  ~Connection() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }
  long read(char* out, std::size_t n) {
    if (ssl) return SSL_read(ssl, out, static_cast<int>(n));
    return ::recv(fd, out, n, 0);
  }
  bool write(std::string_view data) {
    while (!data.empty()) {
      long n = ssl ? SSL_write(ssl, data.data(), static_cast<int>(data.size()))
                   : ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void finish() {
    if (ssl) SSL_shutdown(ssl);
    ::shutdown(fd, SHUT_WR);
  }
};

LoopbackServer::LoopbackServer(Options options, Handler handler) : options_(options), handler_(std::move(handler)) {
  // A TLS write to a client that has gone must not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  if (options_.transport != Transport::Http) {
    const TestAuthority& authority = test_authority();
    const bool self_signed = options_.transport == Transport::HttpsSelfSigned;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    const std::string& cert = self_signed ? authority.self_signed_cert : authority.server_cert;
    const std::string& key = self_signed ? authority.self_signed_key : authority.server_key;
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
      ADD_FAILURE() << "cannot load the test server certificate";
    }
    SSL_CTX_set_alpn_select_cb(ctx, alpn_select, nullptr);
    tls_ = ctx;
  }

  const int family = options_.ipv6 ? AF_INET6 : AF_INET;
  listener_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_storage address{};
  socklen_t length = 0;
  if (options_.ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof *a;
  }
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 64) != 0) {
    ADD_FAILURE() << "cannot listen on loopback";
    return;
  }
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(options_.ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                              : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  stop();
  if (tls_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_));
}

std::string LoopbackServer::origin() const {
  const std::string scheme = options_.transport == Transport::Http ? "http://" : "https://";
  return scheme + (options_.ipv6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(port_);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::wait_for_requests(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() >= count; });
}

void LoopbackServer::stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (auto& connection : open_) ::shutdown(connection->fd, SHUT_RDWR);
    changed_.notify_all();
  }
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listener_ >= 0) ::close(listener_);
  listener_ = -1;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
}

void LoopbackServer::accept_loop() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    auto connection = std::make_shared<Connection>();
    connection->fd = fd;
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    ++connections_;
    open_.push_back(connection);
    workers_.emplace_back([this, connection] { serve(connection); });
  }
}

namespace {

// Reads one request from the connection into `out`; `buffer` keeps what came
// after it. False when the connection ended first.
template <class Read>
bool read_request(Read&& read_more, std::string& buffer, RecordedRequest& out) {
  std::size_t head_end;
  while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!read_more()) return false;
  }
  const std::string head = buffer.substr(0, head_end + 2);
  std::size_t line_end = head.find("\r\n");
  std::istringstream request_line(head.substr(0, line_end));
  request_line >> out.method >> out.target >> out.version;
  for (std::size_t at = line_end + 2; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end - at);
    const std::size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    // Leading white space is syntax; trailing white space is kept, as sent.
    value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size() : value.find_first_not_of(" \t"));
    out.headers.emplace_back(line.substr(0, colon), value);
    at = end + 2;
  }
  std::size_t consumed = head_end + 4;
  if (auto length = out.header("Content-Length")) {
    const std::size_t n = std::stoull(*length);
    while (buffer.size() < consumed + n) {
      if (!read_more()) return false;
    }
    out.body = buffer.substr(consumed, n);
    consumed += n;
  } else if (auto coding = out.header("Transfer-Encoding"); coding && lower(*coding) == "chunked") {
    for (;;) {
      std::size_t size_end;
      while ((size_end = buffer.find("\r\n", consumed)) == std::string::npos) {
        if (!read_more()) return false;
      }
      const std::size_t n = std::stoull(buffer.substr(consumed, size_end - consumed), nullptr, 16);
      consumed = size_end + 2;
      if (n == 0) {
        std::size_t trailer_end;
        while ((trailer_end = buffer.find("\r\n", consumed)) == std::string::npos) {
          if (!read_more()) return false;
        }
        consumed = trailer_end + 2;
        break;
      }
      while (buffer.size() < consumed + n + 2) {
        if (!read_more()) return false;
      }
      out.body += buffer.substr(consumed, n);
      consumed += n + 2;
    }
  }
  out.raw = buffer.substr(0, consumed);
  buffer.erase(0, consumed);
  return true;
}

}  // namespace

void LoopbackServer::serve(const std::shared_ptr<Connection>& connection) {
  Connection& c = *connection;
  const int yes = 1;
  ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  if (tls_) {
    c.ssl = SSL_new(static_cast<SSL_CTX*>(tls_));
    SSL_set_fd(c.ssl, c.fd);
    SSL_set_app_data(c.ssl, &c.alpn);
    if (SSL_accept(c.ssl) != 1) {
      ++failed_handshakes_;
      ERR_clear_error();
      return;
    }
  }
  std::string buffer;
  std::vector<char> chunk(1 << 16);
  const auto read_more = [&] {
    const long n = c.read(chunk.data(), chunk.size());
    if (n <= 0) return false;
    buffer.append(chunk.data(), static_cast<std::size_t>(n));
    return true;
  };
  for (;;) {
    RecordedRequest request;
    request.tls = c.ssl != nullptr;
    request.alpn_offered = c.alpn;
    if (!read_request(read_more, buffer, request)) return;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      changed_.notify_all();
    }
    if (options_.connect_proxy && request.method == "CONNECT") {
      // What the client sent after the CONNECT head belongs to the tunnel.
      request.body = std::move(buffer);
      return tunnel(c, request);
    }
    Reply reply;
    try {
      reply = handler_(request);
    } catch (...) {
      ADD_FAILURE() << "the test server's handler threw";
      return;
    }
    if (!reply.bytes.empty() && !c.write(reply.bytes)) return;
    switch (reply.then) {
      case Reply::Then::KeepOpen: continue;
      case Reply::Then::Close: c.finish(); return;
      case Reply::Then::Hang: {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_; });
        return;
      }
    }
  }
}

void LoopbackServer::tunnel(Connection& c, const RecordedRequest& request) {
  const std::size_t colon = request.target.rfind(':');
  std::string host = request.target.substr(0, colon);
  const int port = std::atoi(request.target.c_str() + colon + 1);
  if (host == "localhost" || host == "api.localhost") host = "127.0.0.1";
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_INET;
  if (host == "127.0.0.1") {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a->sin_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *a;
  } else if (host == "::1") {
    family = AF_INET6;
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    a->sin6_port = htons(static_cast<std::uint16_t>(port));
    length = sizeof *a;
  } else {
    // Only loopback targets: the tests never reach another machine.
    c.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    c.finish();
    return;
  }
  const int target = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(target, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    ::close(target);
    c.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    c.finish();
    return;
  }
  if (!c.write("HTTP/1.1 200 Connection established\r\n\r\n") ||
      (!request.body.empty() && ::send(target, request.body.data(), request.body.size(), MSG_NOSIGNAL) < 0)) {
    ::close(target);
    return;
  }
  std::vector<char> chunk(1 << 16);
  pollfd fds[2] = {{c.fd, POLLIN, 0}, {target, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    bool ended = false;
    for (int i = 0; i < 2 && !ended; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const long n = ::recv(fds[i].fd, chunk.data(), chunk.size(), 0);
      if (n <= 0 || ::send(fds[1 - i].fd, chunk.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL) < 0) {
        ended = true;
      }
    }
    if (ended) break;
  }
  ::close(target);
}

std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  EXPECT_TRUE(bound) << "no free loopback port";
  return ntohs(address.sin_port);
}

}  // namespace vantrel::testing
