/*
 * Decides which process serves a profile folder. claim hashes the folder's canonical path into a
 * name under the runtime directory and tries an exclusive, non-blocking flock on its .lock file.
 * The winner listens on the matching .socket path and becomes the ProfilePrimary, owning the lock,
 * listening and request descriptors. A loser connects to that socket, waits for the fixed answer,
 * and retries every 50 ms until its deadline. On the primary, take_request keeps one accepted
 * connection open until answer_request writes the answer and closes it.
 */
#include "shell/core/profile_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace vantrel::shell {
namespace {

// The whole reply a later start waits for; the terminating null is never sent.
constexpr char kAnswer[] = "window\n";

// Reads errno when called, so callers call it straight after the failing system call.
std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

// Closes its descriptor when it goes out of scope; release hands the number to a new owner, such
// as ProfilePrimary.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The same folder under every name it goes by.
std::string canonical(const std::string& path) {
  // A path that cannot be resolved is used as given, so two spellings of it then give two keys.
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// FNV-1a: a short, stable name for the folder's lock and socket.
std::string folder_key(const std::string& folder) {
  // The 64-bit FNV-1a offset basis and prime; the result prints as exactly 16 zero-padded hex
  // digits, which fill text[17] with its null.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : folder) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // A failing query counts the peer as another user.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

std::expected<sockaddr_un, std::string> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating null, so a path of exactly its size is refused.
  if (path.size() >= sizeof address.sun_path) return std::unexpected("the socket path is too long: " + path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

std::expected<Fd, std::string> listen_on(const std::string& path) {
  auto address = address_of(path);
  if (!address) return std::unexpected(address.error());
  // Non-blocking, so accept4 in take_request returns at once when no connection waits.
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return std::unexpected(failure("cannot make a socket"));
  // The lock is ours: a socket file left there belongs to a process that ended.
  unlink(path.c_str());
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || listen(fd.get(), 16) != 0)
    return std::unexpected(failure("cannot listen on " + path));
  return fd;
}

enum class Asked { Opened, NoAnswer };

// Asks the primary for a window; NoAnswer when none listens or it ended first.
Asked ask_for_window(const std::string& path) {
  auto address = address_of(path);
  if (!address) return Asked::NoAnswer;
  Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 || connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return Asked::NoAnswer;
  if (!same_user(fd.get())) return Asked::NoAnswer;
  char answer[sizeof kAnswer] = {};
  std::size_t got = 0;
  // The answer may arrive in pieces; the buffer has one byte more than the answer, so it stays
  // null-terminated for strcmp.
  while (got < sizeof kAnswer - 1) {
    // Opening a window takes the primary a moment, more when it is busy.
    pollfd wait{fd.get(), POLLIN, 0};
    // Thirty seconds without data, or a poll error, ends the wait.
    if (poll(&wait, 1, 30000) <= 0) return Asked::NoAnswer;
    ssize_t n = read(fd.get(), answer + got, sizeof kAnswer - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Asked::NoAnswer;
    got += static_cast<std::size_t>(n);
  }
  return std::strcmp(answer, kAnswer) == 0 ? Asked::Opened : Asked::NoAnswer;
}

}  // namespace

ProfilePrimary::ProfilePrimary(int lock_fd, int listen_fd, std::string socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

// The moved-from object keeps -1 in every descriptor, so its destructor closes and unlinks
// nothing.
ProfilePrimary::ProfilePrimary(ProfilePrimary&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      request_fd_(std::exchange(other.request_fd_, -1)),
      socket_path_(std::move(other.socket_path_)) {}

// Closing the lock descriptor releases the flock, so a waiting start can become the primary.
ProfilePrimary::~ProfilePrimary() {
  stop_listening();
  if (lock_fd_ >= 0) close(lock_fd_);
}

bool ProfilePrimary::take_request() {
  // A request still open from the last call is answered first, so at most one connection is held.
  if (request_fd_ >= 0) answer_request();
  if (listen_fd_ < 0) return false;
  Fd fd(accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
  // A connection from another user is closed by the Fd destructor and reported as no request.
  if (fd.get() < 0 || !same_user(fd.get())) return false;
  request_fd_ = fd.release();
  return true;
}

void ProfilePrimary::answer_request() {
  if (request_fd_ < 0) return;
  // A start that gave up waiting is gone: nothing to tell it.
  (void)send(request_fd_, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  close(std::exchange(request_fd_, -1));
}

void ProfilePrimary::stop_listening() {
  if (request_fd_ >= 0) close(std::exchange(request_fd_, -1));
  if (listen_fd_ < 0) return;
  // Without the socket file, connects fail at once and later starts keep retrying the lock until
  // this process ends.
  unlink(socket_path_.c_str());
  close(std::exchange(listen_fd_, -1));
}

std::expected<std::variant<ProfilePrimary, HandedOver>, std::string> ProfileClaim::claim(
    const std::string& profile_dir, const std::string& runtime_dir, std::chrono::milliseconds patience) {
  const std::string folder = runtime_dir + "/vantrel";
  // EEXIST is accepted, since one folder holds every profile's lock and socket.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(failure("cannot make " + folder));
  const std::string base = folder + "/" + folder_key(canonical(profile_dir));
  Fd lock(open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock.get() < 0) return std::unexpected(failure("cannot open " + base + ".lock"));
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // The kernel drops a flock when its holder's process ends, so a crashed primary leaves a lock
    // the next start can take.
    if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto listening = listen_on(base + ".socket");
      if (!listening) return std::unexpected(listening.error());
      return ProfilePrimary(lock.release(), listening->release(), base + ".socket");
    }
    if (errno != EWOULDBLOCK) return std::unexpected(failure("cannot lock " + base + ".lock"));
    if (ask_for_window(base + ".socket") == Asked::Opened) return HandedOver{};
    // The primary is starting or ending: try again in a moment.
    if (std::chrono::steady_clock::now() > deadline)
      return std::unexpected("the Vantrel already running on " + profile_dir + " does not answer");
    // With 20 s of patience this allows up to about 400 tries; one ask may itself wait 30 s, past
    // the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vantrel::shell
