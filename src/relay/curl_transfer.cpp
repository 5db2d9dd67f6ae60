#include "relay/curl_transfer.h"

#include <climits>
#include <span>
#include <vector>

#include "relay/ascii.h"

namespace vantrel::relay {
namespace {

// What the callbacks of one transfer share. The callbacks run inside libcurl
// and throw nothing: a failure there ends the transfer, and the reply tells.
struct Exchange {
  Exchange(const Request& r, const BodyWanted& wanted) : request(r), body_wanted(wanted) {}

  const Request& request;
  const BodyWanted& body_wanted;
  BodyStream* stream = nullptr;

  int status = 0;
  std::optional<std::string> location;
  bool head_complete = false;
  // The transfer was ended on purpose once the head was in: a body nobody
  // wants, or a HEAD request whose reply has no body to wait for.
  bool stopped_after_head = false;
  std::string body;
};

std::string_view trim_field(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// "HTTP/1.1 200 OK": the three digits after the first space.
int status_of(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

bool is_head_request(const Request& request) { return request.method == "HEAD"; }

bool has_body(const Request& request) { return !std::holds_alternative<std::monostate>(request.body); }

// The blank line after a final head: the caller says whether the body is read.
bool head_ended(Exchange& exchange) {
  exchange.head_complete = true;
  const ReplyHead head{static_cast<std::uint16_t>(exchange.status), exchange.location};
  const bool wanted = exchange.body_wanted(head);
  // A HEAD request sent with a body makes libcurl wait for a body that never comes.
  if (!wanted || (is_head_request(exchange.request) && has_body(exchange.request))) {
    exchange.stopped_after_head = true;
    return false;
  }
  return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  // Trailers after a chunked body change nothing.
  if (exchange.head_complete) return length;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    exchange.status = status_of(line);
    exchange.location.reset();
    return length;
  }
  if (line == "\r\n" || line == "\n") {
    // An interim (1xx) head is followed by another.
    if (exchange.status < 200) return length;
    return head_ended(exchange) ? length : 0;
  }
  const std::size_t colon = line.find(':');
  if (colon != std::string_view::npos && !exchange.location &&
      equals_ignoring_case(line.substr(0, colon), "Location")) {
    exchange.location = std::string(trim_field(line.substr(colon + 1)));
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.body.append(data, size * count);
  return size * count;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  return exchange.stream->read(std::span<char>(buffer, size * count));
}

// The URL as it goes on the request line: without the fragment.
std::string request_url(const url::Url& url) {
  std::string text = url.href();
  text.resize(text.size() - url.hash().size());
  return text;
}

// The settings of one hop on the easy handle. libcurl copies the strings it
// is given but not header lists, so those live here until the transfer ends.
class HopOptions {
 public:
  explicit HopOptions(CURL* curl) : curl_(curl) {}

  template <class T>
  void set(CURLoption option, T value) {
    if (ok_ && curl_easy_setopt(curl_, option, value) != CURLE_OK) ok_ = false;
  }
  void set_list(CURLoption option, CurlHeaderList list) {
    set(option, list.get());
    lists_.push_back(std::move(list));
  }
  void fail() { ok_ = false; }
  bool ok() const { return ok_; }

 private:
  CURL* curl_;
  std::vector<CurlHeaderList> lists_;
  bool ok_ = true;
};

void set_transfer(HopOptions& options, const std::string& target) {
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_URL, target.c_str());
  options.set(CURLOPT_PATH_AS_IS, 1L);
  options.set(CURLOPT_PROTOCOLS_STR, "http,https");
  options.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed by the client, under its own rules.
  options.set(CURLOPT_FOLLOWLOCATION, 0L);
  options.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // With HTTP/1.1 asked for, ALPN offers "http/1.1" alone.
  options.set(CURLOPT_SSL_ENABLE_ALPN, 1L);
  options.set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  options.set(CURLOPT_HTTP_TRANSFER_DECODING, 1L);
  options.set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  // No time limit at all. A connect time-out of 0 would mean libcurl's
  // default of 300 s, so the largest one stands for none.
  options.set(CURLOPT_TIMEOUT_MS, 0L);
  options.set(CURLOPT_CONNECTTIMEOUT_MS, LONG_MAX);
  options.set(CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
}

// Only the roots handed in; libcurl's compiled-in bundle and directory are
// switched off.
void set_tls(HopOptions& options, const curl_blob& roots) {
  options.set(CURLOPT_CAINFO_BLOB, &roots);
  options.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  options.set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
}

// The proxy is always given, an empty one for none, so that libcurl reads no
// proxy variable of its own. An https proxy is checked as a server is.
void set_proxy(HopOptions& options, const Proxy* proxy, const curl_blob& roots) {
  const std::string address = proxy ? proxy->address() : std::string();
  options.set(CURLOPT_PROXY, address.c_str());
  options.set(CURLOPT_NOPROXY, "");
  options.set(CURLOPT_HTTPPROXYTUNNEL, 0L);
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  options.set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  if (proxy && proxy->username) {
    options.set(CURLOPT_PROXYAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
    options.set(CURLOPT_PROXYUSERNAME, proxy->username->c_str());
    options.set(CURLOPT_PROXYPASSWORD, proxy->password.value_or("").c_str());
  }
  if (proxy && proxy->tls) {
    options.set(CURLOPT_PROXY_CAINFO_BLOB, &roots);
    options.set(CURLOPT_PROXY_CAINFO, static_cast<const char*>(nullptr));
    options.set(CURLOPT_PROXY_CAPATH, static_cast<const char*>(nullptr));
    options.set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    options.set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    options.set(CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  }
  CurlHeaderList proxy_headers;
  if (!proxy_headers.append("Proxy-Connection:")) options.fail();
  options.set_list(CURLOPT_PROXYHEADER, std::move(proxy_headers));
}

// Method and body. libcurl names the method itself for a POST with a body and
// a GET or HEAD without one; any other pair is written out.
void set_method_and_body(HopOptions& options, const Request& request, Exchange& exchange) {
  if (const auto* text = std::get_if<std::string>(&request.body)) {
    options.set(CURLOPT_POST, 1L);
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(text->size()));
    options.set(CURLOPT_POSTFIELDS, text->data());
  } else if (const auto* stream = std::get_if<std::unique_ptr<BodyStream>>(&request.body)) {
    exchange.stream = stream->get();
    options.set(CURLOPT_POST, 1L);
    options.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>((*stream)->length()));
    options.set(CURLOPT_READFUNCTION, &on_read);
    options.set(CURLOPT_READDATA, &exchange);
  } else if (is_head_request(request)) {
    options.set(CURLOPT_NOBODY, 1L);
  } else {
    options.set(CURLOPT_HTTPGET, 1L);
  }
  const bool method_is_libcurls = (has_body(request) && request.method == "POST") ||
                                  (!has_body(request) && (request.method == "GET" || request.method == "HEAD"));
  if (!method_is_libcurls) options.set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "CONNECT") {
    // CONNECT names host and port, not a path.
    const std::string authority =
        std::string(request.url.host()) + ":" + std::to_string(request.url.port_or_default().value_or(0));
    options.set(CURLOPT_REQUEST_TARGET, authority.c_str());
  }
}

// Header fields: the request's own, then the defaults, and blanks that keep
// libcurl from adding fields of its own.
void set_headers(HopOptions& options, const Request& request) {
  CurlHeaderList headers;
  for (const auto& [name, value] : request.headers.fields()) {
    // "Name;" is libcurl's form of a field with an empty value.
    std::string line = name;
    if (value.empty()) {
      line += ';';
    } else {
      line += ": ";
      line += value;
    }
    if (!headers.append(line)) options.fail();
  }
  if (!request.headers.contains("Accept") && !headers.append("Accept: */*")) options.fail();
  if (!headers.append("Expect:") || !headers.append("Proxy-Connection:")) options.fail();
  if (has_body(request) && !request.headers.contains("Content-Type") && !headers.append("Content-Type:")) {
    options.fail();
  }
  options.set_list(CURLOPT_HTTPHEADER, std::move(headers));
}

void set_callbacks(HopOptions& options, Exchange& exchange) {
  options.set(CURLOPT_HEADERFUNCTION, &on_header);
  options.set(CURLOPT_HEADERDATA, &exchange);
  options.set(CURLOPT_WRITEFUNCTION, &on_body);
  options.set(CURLOPT_WRITEDATA, &exchange);
}

}  // namespace

std::expected<HopReply, HttpError> perform_hop(CurlHandle& curl, const Request& request, const Proxy* proxy,
                                               std::string_view root_certificates, const BodyWanted& body_wanted) {
  CURL* handle = curl.get();
  // Each hop starts from libcurl's defaults; live connections stay cached.
  curl_easy_reset(handle);

  Exchange exchange(request, body_wanted);
  const std::string target = request_url(request.url);
  const curl_blob roots{const_cast<char*>(root_certificates.data()), root_certificates.size(), CURL_BLOB_NOCOPY};
  HopOptions options(handle);
  set_transfer(options, target);
  set_tls(options, roots);
  set_proxy(options, proxy, roots);
  set_method_and_body(options, request, exchange);
  set_headers(options, request);
  set_callbacks(options, exchange);
  if (!options.ok()) return std::unexpected(HttpError{HttpErrorKind::Builder, std::nullopt});

  const CURLcode result = curl_easy_perform(handle);
  if (!exchange.head_complete) {
    return std::unexpected(HttpError{HttpErrorKind::Request, url_text_for_errors(request.url)});
  }
  HopReply reply;
  reply.head = {static_cast<std::uint16_t>(exchange.status), std::move(exchange.location)};
  if (result != CURLE_OK && !exchange.stopped_after_head) {
    reply.body_complete = false;
  } else {
    reply.body = std::move(exchange.body);
  }
  return reply;
}

}  // namespace vantrel::relay
