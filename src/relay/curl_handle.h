// Owners of libcurl's C handles: an easy handle and a header list, each
// released by its holder and never shared between calls.
#pragma once

#include <curl/curl.h>

#include <string>
#include <utility>

namespace vantrel::relay {

class CurlHandle {
 public:
  // A new easy handle (libcurl initialised once per process); check valid().
  CurlHandle();
  ~CurlHandle();
  CurlHandle(CurlHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  CurlHandle& operator=(CurlHandle&& other) noexcept;
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  bool valid() const { return handle_ != nullptr; }
  CURL* get() const { return handle_; }

 private:
  CURL* handle_ = nullptr;
};

class CurlHeaderList {
 public:
  CurlHeaderList() = default;
  ~CurlHeaderList();
  CurlHeaderList(CurlHeaderList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
  CurlHeaderList& operator=(CurlHeaderList&& other) noexcept;
  CurlHeaderList(const CurlHeaderList&) = delete;
  CurlHeaderList& operator=(const CurlHeaderList&) = delete;

  // False when libcurl could not take the line.
  bool append(const std::string& line);
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

}  // namespace vantrel::relay
