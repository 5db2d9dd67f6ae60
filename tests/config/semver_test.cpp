/*
 * Drives parse_semver through two parameterised suites. SemverValid feeds well-formed versions and
 * compares the three numbers plus the dot-separated pre-release and build identifier lists.
 * SemverInvalid feeds malformed text and only checks that the error message contains a given
 * fragment. The result tests false on failure, gives the parsed version through -> and gives the
 * message through error(). The PrintTo overloads make gtest print a case as its version text, and
 * each instantiation names its tests after the case's name field.
 */
#include "config/semver.h"

#include <gtest/gtest.h>

namespace vantrel::config {
namespace {

// One accepted version: its text and the fields that parse_semver must produce from it.
struct ValidCase {
  const char* name;
  const char* text;
  std::uint64_t major, minor, patch;
  std::vector<std::string> pre, build;
};

// gtest's printer finds this overload for the type, so a failing case is shown by its version
// string.
void PrintTo(const ValidCase& c, std::ostream* out) { *out << c.text; }

// Each value passed to INSTANTIATE_TEST_SUITE_P below runs the Parses test once.
class SemverValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(SemverValid, Parses) {
  const ValidCase& c = GetParam();
  auto r = parse_semver(c.text);
  // Parsing failure stops this case, because the checks below dereference the result.
  ASSERT_TRUE(r) << c.text << ": " << r.error();
  EXPECT_EQ(r->major, c.major);
  EXPECT_EQ(r->minor, c.minor);
  EXPECT_EQ(r->patch, c.patch);
  EXPECT_EQ(r->pre_release, c.pre);
  EXPECT_EQ(r->build, c.build);
}

// The largest case puts 2^64 - 1, the most a 64-bit field holds, in both major and patch. One more
// than that is refused in the invalid suite. Leading zeros are refused only in the three numbers
// and in numeric pre-release parts; alphanumeric parts and build parts may start with 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemverValid,
    ::testing::Values(
        ValidCase{"first_minor", "0.1.0", 0, 1, 0, {}, {}}, ValidCase{"all_zero", "0.0.0", 0, 0, 0, {}, {}},
        ValidCase{"two_digits", "10.20.30", 10, 20, 30, {}, {}},
        ValidCase{"largest",
                  "18446744073709551615.0.18446744073709551615",
                  18446744073709551615ull,
                  0,
                  18446744073709551615ull,
                  {},
                  {}},
        ValidCase{"pre_release", "1.0.0-alpha", 1, 0, 0, {"alpha"}, {}},
        ValidCase{"pre_release_numeric_part", "1.0.0-alpha.1", 1, 0, 0, {"alpha", "1"}, {}},
        ValidCase{"pre_release_numbers", "1.0.0-0.3.7", 1, 0, 0, {"0", "3", "7"}, {}},
        ValidCase{"pre_release_hyphens", "1.0.0-x-y-z.--", 1, 0, 0, {"x-y-z", "--"}, {}},
        // alphanumeric: a leading zero is fine
        ValidCase{"pre_release_alphanumeric_leading_zero", "1.0.0-0a.01b", 1, 0, 0, {"0a", "01b"}, {}},
        ValidCase{"build", "1.0.0+20130313144700", 1, 0, 0, {}, {"20130313144700"}},
        // build may lead with 0
        ValidCase{"build_leading_zero", "1.0.0+001.sha-5114f85", 1, 0, 0, {}, {"001", "sha-5114f85"}},
        ValidCase{"pre_release_and_build", "1.0.0-beta+exp.sha.5114f85", 1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}},
        ValidCase{"pre_release_and_build_numeric", "1.0.0-rc.1+build-1", 1, 0, 0, {"rc", "1"}, {"build-1"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// One refused input and a fragment that its error message must contain.
struct InvalidCase {
  const char* name;
  const char* text;
  const char* error_part;
};

void PrintTo(const InvalidCase& c, std::ostream* out) { *out << c.text; }

class SemverInvalid : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(SemverInvalid, IsRefusedWithReason) {
  const InvalidCase& c = GetParam();
  auto r = parse_semver(c.text);
  ASSERT_FALSE(r) << c.text;
  // Only a fragment is matched, so the wording around it may change without breaking the test.
  EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.text << " -> " << r.error();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SemverInvalid,
    ::testing::Values(InvalidCase{"empty", "", "empty"}, InvalidCase{"major_only", "1", "end of input"},
                      InvalidCase{"no_patch", "1.2", "end of input"},
                      InvalidCase{"empty_patch", "1.2.", "end of input"},
                      InvalidCase{"leading_zero_major", "01.0.0", "leading zero in major"},
                      InvalidCase{"leading_zero_minor", "0.01.0", "leading zero in minor"},
                      InvalidCase{"leading_zero_patch", "0.0.00", "leading zero in patch"},
                      InvalidCase{"major_past_64_bits", "18446744073709551616.0.0", "exceeds 64 bits"},
                      InvalidCase{"minor_past_64_bits", "0.99999999999999999999.0", "exceeds 64 bits"},
                      InvalidCase{"empty_pre_release", "1.0.0-", "empty identifier"},
                      InvalidCase{"empty_pre_release_part", "1.0.0-a..b", "empty identifier"},
                      InvalidCase{"empty_last_pre_release_part", "1.0.0-a.", "empty identifier"},
                      InvalidCase{"empty_build", "1.0.0+", "empty identifier"},
                      InvalidCase{"pre_release_then_empty_build", "1.0.0-a+", "empty identifier"},
                      InvalidCase{"empty_build_part", "1.0.0+a..b", "empty identifier"},
                      InvalidCase{"leading_zero_pre_release", "1.0.0-01", "leading zero in pre-release"},
                      InvalidCase{"underscore", "1.0.0-a_b", "unexpected character '_'"},
                      InvalidCase{"second_plus", "1.0.0+a+b", "unexpected character '+'"},
                      InvalidCase{"v_prefix", "v1.0.0", "unexpected character 'v'"},
                      InvalidCase{"leading_space", " 1.0.0", "unexpected character ' '"},
                      InvalidCase{"trailing_space", "1.0.0 ", "unexpected character ' '"},
                      InvalidCase{"four_parts", "1.0.0.0", "unexpected character '.'"},
                      InvalidCase{"letter_minor", "1.a.0", "unexpected character 'a'"},
                      InvalidCase{"negative_major", "-1.0.0", "unexpected character '-'"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace vantrel::config
