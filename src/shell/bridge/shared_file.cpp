/*
 * Wraps one memfd descriptor in each move-only SharedFile, which closes it on destruction. The
 * writer creates, appends and seals the file. The reader checks the seals, then either reads a
 * given length with pread or maps the whole file through SealedView, which unmaps it on
 * destruction. Failures come back as text carrying the system's errno message.
 */
#include "shell/bridge/shared_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vantrel::shell {
namespace {

constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::expected<SharedFile, std::string> SharedFile::create(const char* name) {
  // MFD_CLOEXEC keeps the descriptor out of programs started with exec, and MFD_ALLOW_SEALING is
  // what lets seal() succeed later.
  int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return std::unexpected(failure("cannot create a memory file"));
  return SharedFile(fd);
}

SharedFile::SharedFile(SharedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

SharedFile::~SharedFile() {
  if (fd_ >= 0) close(fd_);
}

std::expected<void, std::string> SharedFile::append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A short write continues from where it stopped and EINTR retries, so either the whole span
    // lands or a failure is returned.
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(failure("cannot write the memory file"));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> SharedFile::seal() {
  if (fcntl(fd_, F_ADD_SEALS, kAllSeals) != 0) return std::unexpected(failure("cannot seal the memory file"));
  return {};
}

bool SharedFile::sealed() const {
  int seals = fcntl(fd_, F_GET_SEALS);
  // Only the shrink and write seals are required here; a file sealed by seal() carries all four.
  return seals >= 0 && (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) == (F_SEAL_SHRINK | F_SEAL_WRITE);
}

std::expected<std::size_t, std::string> SharedFile::size() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return std::unexpected(failure("cannot read the memory file's size"));
  return static_cast<std::size_t>(st.st_size);
}

std::expected<void, std::string> SharedFile::read_into(std::span<std::uint8_t> out) const {
  std::size_t at = 0;
  while (at < out.size()) {
    ssize_t n = pread(fd_, out.data() + at, out.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(failure("cannot read the memory file"));
    // pread returns 0 at end of file, so a file shorter than out fails instead of leaving bytes
    // unset.
    if (n == 0) return std::unexpected(std::string("the memory file is shorter than it said"));
    at += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<SealedView, std::string> SealedView::map(const SharedFile& file) {
  if (!file.sealed()) return std::unexpected(std::string("the memory file is not sealed"));
  auto size = file.size();
  if (!size) return std::unexpected(size.error());
  // An empty file gets an empty view without calling mmap, which rejects a zero length.
  if (*size == 0) return SealedView(nullptr, 0);
  // Populated at once: one walk over the pages instead of a fault for each.
  void* data = mmap(nullptr, *size, PROT_READ, MAP_SHARED | MAP_POPULATE, file.fd(), 0);
  if (data == MAP_FAILED) return std::unexpected(failure("cannot map the memory file"));
  return SealedView(static_cast<const std::uint8_t*>(data), *size);
}

SealedView::SealedView(SealedView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SealedView& SealedView::operator=(SealedView&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

SealedView::~SealedView() {
  if (data_) munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace vantrel::shell
