// A memory file (memfd) that carries one call's body from the web process to
// the app, or one answer back. The writer seals it before sending it, so that
// the reader can map it without the other side shrinking it under the mapping
// or changing it while it is read. Used by both processes; no GTK here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace vantrel::shell {

class SharedFile {
 public:
  // An empty memory file, open for appending.
  static std::expected<SharedFile, std::string> create(const char* name);
  // Takes over a descriptor received from the other process.
  static SharedFile adopt(int fd) { return SharedFile(fd); }

  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile();

  int fd() const { return fd_; }

  std::expected<void, std::string> append(std::span<const std::uint8_t> bytes);
  // No more changes, by anyone: no writes, no growing, no shrinking.
  std::expected<void, std::string> seal();
  // Whether the file can no longer change, whoever else holds it.
  bool sealed() const;
  std::expected<std::size_t, std::string> size() const;
  // Reads the first out.size() bytes of the file into `out`.
  std::expected<void, std::string> read_into(std::span<std::uint8_t> out) const;

 private:
  explicit SharedFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A read-only view of a sealed memory file, unmapped when dropped.
class SealedView {
 public:
  // Refuses a file that is not sealed: a shrink under the mapping would end
  // the reading process.
  static std::expected<SealedView, std::string> map(const SharedFile& file);

  SealedView(SealedView&& other) noexcept;
  SealedView& operator=(SealedView&& other) noexcept;
  SealedView(const SealedView&) = delete;
  SealedView& operator=(const SealedView&) = delete;
  ~SealedView();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  SealedView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vantrel::shell
