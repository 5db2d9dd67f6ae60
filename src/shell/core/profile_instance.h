// One process serves a profile folder. WebKit keeps a profile's stored page
// data in the memory of one network process and writes it back later, so two
// processes on one folder overwrite each other's writes. The first start on a
// folder (the primary) holds a lock and listens on a socket; a later start
// asks the primary for a window of its own and ends. No GTK here.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <variant>

namespace vantrel::shell {

// Held by the primary for as long as it runs.
class ProfilePrimary {
 public:
  ProfilePrimary(ProfilePrimary&& other) noexcept;
  ProfilePrimary& operator=(ProfilePrimary&&) = delete;
  ProfilePrimary(const ProfilePrimary&) = delete;
  ~ProfilePrimary();

  // Readable when a later start asks for a window.
  int listen_fd() const { return listen_fd_; }
  // Takes one waiting request, if any, from a process of this user:
  // true when a window is asked for. Answer it with answer_request() once
  // the window stands.
  bool take_request();
  void answer_request();
  // Later starts wait from now on until this process has ended; the lock is
  // held until then.
  void stop_listening();

 private:
  friend class ProfileClaim;
  ProfilePrimary(int lock_fd, int listen_fd, std::string socket_path);
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int request_fd_ = -1;
  std::string socket_path_;
};

// A later start whose window the primary opened.
struct HandedOver {};

class ProfileClaim {
 public:
  // Becomes the primary of `profile_dir`, or hands the start over to it.
  // `runtime_dir` holds the lock and the socket. A primary that is ending is
  // waited for, up to `patience`.
  static std::expected<std::variant<ProfilePrimary, HandedOver>, std::string> claim(const std::string& profile_dir,
                                                                                    const std::string& runtime_dir,
                                                                                    std::chrono::milliseconds patience);
};

}  // namespace vantrel::shell
