/*
 * Exercises ProfileClaim::claim, which takes a profile folder and a runtime folder and yields a
 * ProfilePrimary, a HandedOver, or an error text. The fixture gives each test a fresh temporary
 * root that holds a profile folder and a runtime folder, and every claim uses that runtime folder.
 * A later claim on the same folder, even through a symlink, is handed to the live primary, which
 * must take and answer its request. A primary that has stopped listening makes later claims wait
 * up to their patience. A socket file whose primary was never destroyed does not stop a new claim
 * from becoming primary.
 */
#include "shell/core/profile_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <variant>

namespace vantrel::shell {
namespace {

using namespace std::chrono_literals;

class ProfileClaimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel-claim-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    root_ = pattern;
    profile_ = root_ + "/profile";
    runtime_ = root_ + "/runtime";
    ASSERT_EQ(mkdir(profile_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

  // Patience defaults to five seconds, which is long enough for a later claim to wait for a
  // primary being served on another thread.
  auto claim(const std::string& profile, std::chrono::milliseconds patience = 5s) {
    return ProfileClaim::claim(profile, runtime_, patience);
  }

  // Answers requests on `primary` until `later` has its outcome.
  template <class Outcome>
  static void serve_until_ready(ProfilePrimary& primary, std::future<Outcome>& later, int* windows) {
    // The future is checked without blocking, and the listening descriptor is polled for at most
    // 50 ms each turn, so the loop ends soon after the later claim finishes even when no request
    // comes; each request taken is counted in windows before it is answered.
    while (later.wait_for(0ms) != std::future_status::ready) {
      pollfd wait{primary.listen_fd(), POLLIN, 0};
      if (poll(&wait, 1, 50) > 0 && primary.take_request()) {
        ++*windows;
        primary.answer_request();
      }
    }
  }

  std::string root_, profile_, runtime_;
};

TEST_F(ProfileClaimTest, ALaterStartIsHandedToThePrimaryOfItsFolder) {
  auto first = claim(profile_);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(std::holds_alternative<ProfilePrimary>(*first));
  auto& primary = std::get<ProfilePrimary>(*first);

  // The same folder under another name.
  ASSERT_EQ(symlink(profile_.c_str(), (root_ + "/alias").c_str()), 0);
  for (const std::string& name : {profile_, root_ + "/alias"}) {
    SCOPED_TRACE(name);
    // The later claim must run on its own thread, because it blocks until this thread's primary
    // answers; windows ending at 1 shows that each later start sends exactly one request.
    auto later = std::async(std::launch::async, [&] { return claim(name); });
    int windows = 0;
    serve_until_ready(primary, later, &windows);
    auto outcome = later.get();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_TRUE(std::holds_alternative<HandedOver>(*outcome));
    EXPECT_EQ(windows, 1);
  }

  // Another folder has a primary of its own.
  ASSERT_EQ(mkdir((root_ + "/other").c_str(), 0700), 0);
  auto other = claim(root_ + "/other");
  ASSERT_TRUE(other);
  // A different folder finds no primary of its own, so its claim becomes primary even while the
  // first primary is alive.
  EXPECT_TRUE(std::holds_alternative<ProfilePrimary>(*other));
}

TEST_F(ProfileClaimTest, APrimaryThatIsEndingIsWaitedFor) {
  auto first = claim(profile_);
  ASSERT_TRUE(first && std::holds_alternative<ProfilePrimary>(*first));
  // The primary stays alive and keeps its hold on the folder, but it no longer takes requests.
  std::get<ProfilePrimary>(*first).stop_listening();

  // Still holding the folder: a later start waits, and gives up in time.
  auto refused = claim(profile_, 200ms);
  // With only 200 ms of patience, the claim gives up with an error saying the primary does not
  // answer, rather than becoming primary itself.
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("does not answer"), std::string::npos) << refused.error();

  // Once it has ended, the later start serves the folder itself.
  auto later = std::async(std::launch::async, [&] { return claim(profile_); });
  // The sleep lets the later claim start waiting before the primary ends; assigning an error to
  // first destroys the ProfilePrimary it held, which releases the folder.
  std::this_thread::sleep_for(200ms);
  first = std::unexpected(std::string("ended"));
  auto outcome = later.get();
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_TRUE(std::holds_alternative<ProfilePrimary>(*outcome));
}

TEST_F(ProfileClaimTest, ASocketLeftByAKilledPrimaryIsTakenOver) {
  {
    auto first = claim(profile_);
    ASSERT_TRUE(first && std::holds_alternative<ProfilePrimary>(*first));
    // A killed process runs no destructor: its socket file stays behind.
    const std::string socket_dir = runtime_ + "/vantrel";
    // The socket folder is copied while the primary lives; the primary is destroyed at the end of
    // this block, and copying the folder back restores the file that a killed primary would have
    // left.
    std::system(("cp -a " + socket_dir + " " + root_ + "/kept").c_str());
  }
  std::system(("cp -a " + root_ + "/kept/. " + runtime_ + "/vantrel/").c_str());
  auto again = claim(profile_);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(std::holds_alternative<ProfilePrimary>(*again));
}

}  // namespace
}  // namespace vantrel::shell
