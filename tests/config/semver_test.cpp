#include <gtest/gtest.h>

#include "config/semver.h"

namespace vantrel::config {
namespace {

struct ValidCase {
  const char* text;
  std::uint64_t major, minor, patch;
  std::vector<std::string> pre, build;
};

void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.text; }

class SemverValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(SemverValid, Parses) {
  const ValidCase& c = GetParam();
  auto r = parse_semver(c.text);
  ASSERT_TRUE(r) << c.text << ": " << r.error();
  EXPECT_EQ(r->major, c.major);
  EXPECT_EQ(r->minor, c.minor);
  EXPECT_EQ(r->patch, c.patch);
  EXPECT_EQ(r->pre_release, c.pre);
  EXPECT_EQ(r->build, c.build);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SemverValid,
    ::testing::Values(
        ValidCase{"0.1.0", 0, 1, 0, {}, {}},
        ValidCase{"0.0.0", 0, 0, 0, {}, {}},
        ValidCase{"10.20.30", 10, 20, 30, {}, {}},
        ValidCase{"18446744073709551615.0.18446744073709551615", 18446744073709551615ull, 0,
                  18446744073709551615ull, {}, {}},
        ValidCase{"1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
        ValidCase{"1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
        ValidCase{"1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
        ValidCase{"1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
        ValidCase{"1.0.0-0a.01b", 1, 0, 0, {"0a", "01b"}, {}},  // alphanumeric: a leading zero is fine
        ValidCase{"1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
        ValidCase{"1.0.0+001.sha-5114f85", 1, 0, 0, {}, {"001", "sha-5114f85"}},  // build may lead with 0
        ValidCase{"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
        ValidCase{"1.0.0-rc.1+build-1", 1, 0, 0, {"rc", "1"}, {"build-1"}}));

struct InvalidCase {
  const char* text;
  const char* error_part;
};

void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.text; }

class SemverInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(SemverInvalid, IsRefusedWithReason) {
  const InvalidCase& c = GetParam();
  auto r = parse_semver(c.text);
  ASSERT_FALSE(r) << c.text;
  EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.text << " -> " << r.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SemverInvalid,
    ::testing::Values(
        InvalidCase{"", "empty"},
        InvalidCase{"1", "end of input"},
        InvalidCase{"1.2", "end of input"},
        InvalidCase{"1.2.", "end of input"},
        InvalidCase{"01.0.0", "leading zero in major"},
        InvalidCase{"0.01.0", "leading zero in minor"},
        InvalidCase{"0.0.00", "leading zero in patch"},
        InvalidCase{"18446744073709551616.0.0", "exceeds 64 bits"},
        InvalidCase{"0.99999999999999999999.0", "exceeds 64 bits"},
        InvalidCase{"1.0.0-", "empty identifier"},
        InvalidCase{"1.0.0-a..b", "empty identifier"},
        InvalidCase{"1.0.0-a.", "empty identifier"},
        InvalidCase{"1.0.0+", "empty identifier"},
        InvalidCase{"1.0.0-a+", "empty identifier"},
        InvalidCase{"1.0.0+a..b", "empty identifier"},
        InvalidCase{"1.0.0-01", "leading zero in pre-release"},
        InvalidCase{"1.0.0-a_b", "unexpected character '_'"},
        InvalidCase{"1.0.0+a+b", "unexpected character '+'"},
        InvalidCase{"v1.0.0", "unexpected character 'v'"},
        InvalidCase{" 1.0.0", "unexpected character ' '"},
        InvalidCase{"1.0.0 ", "unexpected character ' '"},
        InvalidCase{"1.0.0.0", "unexpected character '.'"},
        InvalidCase{"1.a.0", "unexpected character 'a'"},
        InvalidCase{"-1.0.0", "unexpected character '-'"}));

}  // namespace
}  // namespace vantrel::config
