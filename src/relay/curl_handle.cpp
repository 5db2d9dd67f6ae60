#include "relay/curl_handle.h"

#include <csignal>
#include <mutex>

namespace vantrel::relay {
namespace {

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    ready = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    // libcurl is told to leave signals alone (it runs on many threads), so a
    // write to a connection that the server closed must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
  });
  return ready;
}

}  // namespace

CurlHandle::CurlHandle() {
  if (curl_ready()) handle_ = curl_easy_init();
}

CurlHandle::~CurlHandle() {
  if (handle_) curl_easy_cleanup(handle_);
}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept {
  if (this != &other) {
    if (handle_) curl_easy_cleanup(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

CurlHeaderList::~CurlHeaderList() { curl_slist_free_all(list_); }

CurlHeaderList& CurlHeaderList::operator=(CurlHeaderList&& other) noexcept {
  if (this != &other) {
    curl_slist_free_all(list_);
    list_ = std::exchange(other.list_, nullptr);
  }
  return *this;
}

bool CurlHeaderList::append(const std::string& line) {
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  if (!grown) return false;
  list_ = grown;
  return true;
}

}  // namespace vantrel::relay
