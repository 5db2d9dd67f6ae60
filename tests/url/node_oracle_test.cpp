// Our parser against Node's URL class on the same inputs, with and without a
// base: the same href, or both failing. Node answers every input of a test in
// one run of oracle.js.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.h"
#include "url_inputs.h"

namespace vantrel::url::testing {
namespace {

using Answer = std::optional<std::string>;  // the href, none for a failure

// Gives our href for a case, or none when the input fails to parse or, if the case has a base,
// when that base itself fails; either way the case counts as a failure.
Answer ours(const UrlCase& c) {
  if (!c.base) {
    auto url = parse(c.input);
    return url ? Answer(url->href()) : std::nullopt;
  }
  const auto base = parse(*c.base);
  if (!base) return std::nullopt;
  auto url = parse(c.input, &*base);
  return url ? Answer(url->href()) : std::nullopt;
}

// Builds the case as a JSON array of the input and the optional base; the same text is written to
// Node and used as the key against the known-differences list.
std::string case_json(const UrlCase& c) {
  return "[" + json_quote(c.input) + (c.base ? "," + json_quote(*c.base) : "") + "]";
}

// Used as the unique_ptr deleter, so pclose runs whenever the pipe pointer leaves its scope.
struct PipeClose {
  void operator()(std::FILE* f) const { pclose(f); }
};

// Writes one JSON line per case to a temporary file and runs Node on the oracle script with that
// file as standard input. The whole output is read, then parsed one line per case in order: "0"
// for a failure, or "1 " followed by the href.
std::vector<Answer> node_answers(const std::vector<UrlCase>& cases) {
  char path[] = "/tmp/vantrel-url-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // mkstemp only reserves a unique name here; its descriptor is closed and the file is reopened as
  // a stream.
  close(fd);
  {
    std::ofstream file(path, std::ios::binary);
    for (const auto& c : cases) file << case_json(c) << '\n';
  }
  // Node, the script and the temporary path are each wrapped in single quotes for the shell that
  // popen starts.
  const std::string command = std::string("'") + VANTREL_NODE + "' '" + VANTREL_URL_ORACLE + "' < '" + path + "'";
  std::string output;
  {
    std::unique_ptr<std::FILE, PipeClose> pipe(popen(command.c_str(), "r"));
    if (!pipe) throw std::runtime_error("cannot run node");
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0) output.append(chunk, n);
  }
  // The input file is removed only after the pipe has closed, so Node has finished reading it.
  std::remove(path);
  std::vector<Answer> answers;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "0") {
      answers.emplace_back(std::nullopt);
    } else if (line.rfind("1 ", 0) == 0) {
      answers.emplace_back(line.substr(2));
    } else {
      throw std::runtime_error("unexpected oracle line: " + line);
    }
  }
  // Any count other than one answer per case throws, so answers[i] always lines up with cases[i].
  if (answers.size() != cases.size())
    throw std::runtime_error("node answered " + std::to_string(answers.size()) + " of " + std::to_string(cases.size()) +
                             " inputs");
  return answers;
}

std::string show(const Answer& a) { return a ? *a : "(failure)"; }

// Keys are case_json texts, so a case is skipped only when both its input and its base match a
// listed entry.
std::set<std::string> known_difference_keys() {
  std::set<std::string> keys;
  for (const auto& c : load_cases(std::string(VANTREL_URL_DATA) + "/known_differences.txt")) keys.insert(case_json(c));
  return keys;
}

// Lowercases ASCII letters first so "%2E" is found as "%2e". For example, "a/%2E./b" becomes
// "a/%2e./b", which contains "%2e.".
bool contains_double_dot(std::string_view s) {
  std::string lower;
  for (const char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower.find("..") != std::string::npos || lower.find(".%2e") != std::string::npos ||
         lower.find("%2e.") != std::string::npos || lower.find("%2e%2e") != std::string::npos;
}

// Node 20's URL class (Ada 2.9) departs from the standard in three places that
// generated inputs meet often. A mismatch of exactly one of these shapes is the
// oracle's fault; a rule names each instead of a list of inputs:
constexpr const char* kOpaqueBaseFault =
    "a relative reference against a base with an opaque path parses in Node whenever it holds a '#'; "
    "the standard allows only one that starts with '#' (\"a#\" against \"about:blank\" fails)";
constexpr const char* kNonSpecialDotDotFault =
    "a non-special URL whose path a final '..' empties gets no path in Node; the standard appends an "
    "empty segment (\"sc://h/..\" is \"sc://h/\")";
constexpr const char* kDriveLetterFault =
    "Node never shortens a file path away from a first segment that merely starts with a letter and ':'; "
    "the standard keeps only a two-character drive letter (\"file:///a:b/../x\" is \"file:///x\")";

// Returns the rule text that explains a mismatch, or null. It applies only when Node succeeded,
// since all three rules describe Node accepting or shaping a URL.
const char* oracle_fault(const UrlCase& c, const Answer& node, const Answer& mine) {
  if (!node) return nullptr;
  const auto base = c.base ? parse(*c.base) : std::expected<Url, ParseError>();
  if (c.base && !base) return nullptr;
  const Url* base_url = c.base ? &*base : nullptr;
  // The opaque-base shape: we fail and Node does not; the input has a '#' and fails to parse
  // alone; and the base has no host and a path that does not start with '/', as with "a#" against
  // "about:blank".
  if (!mine && base_url && c.input.find('#') != std::string::npos && !parse(c.input) &&
      base_url->host_kind() == HostKind::None && !base_url->path().starts_with('/')) {
    return kOpaqueBaseFault;
  }
  // The two remaining shapes both need our parse to succeed and the input to hold a dot pair, raw
  // or percent-encoded.
  if (!mine || !contains_double_dot(c.input)) return nullptr;
  const auto url = parse(c.input, base_url);
  if (!url) return nullptr;
  if (!url->is_special() && url->path() == "/") {
    std::string without_path = url->href();
    without_path.erase(without_path.size() - url->search().size() - url->hash().size() - 1, 1);
    if (*node == without_path) return kNonSpecialDotDotFault;
  }
  const auto theirs = parse(*node);
  if (url->scheme() == "file" && theirs && theirs->scheme() == "file") {
    const std::string_view path = theirs->path();
    const std::size_t end = path.find('/', 1);
    // For the path "/a:b/x", end is 4 and the segment is substr(1, 3), "a:b"; with no second
    // slash, npos takes the rest of the path.
    const std::string_view first = path.substr(1, end == std::string_view::npos ? end : end - 1);
    // More than two characters means a letter and ':' followed by more, which Node keeps but the
    // standard would shorten away.
    if (first.size() > 2 && first[1] == ':' && std::isalpha(static_cast<unsigned char>(first[0]))) {
      return kDriveLetterFault;
    }
  }
  return nullptr;
}

// Every case agrees with Node except those on the known list, which are left out.
void expect_agreement(const std::vector<UrlCase>& cases) {
  const auto known = known_difference_keys();
  const auto answers = node_answers(cases);
  int mismatches = 0;
  std::map<std::string, int> oracle_faults;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Listed cases are skipped before any comparison, so they neither fail nor add to the rule
    // counts.
    if (known.contains(case_json(cases[i]))) continue;
    const Answer mine = ours(cases[i]);
    if (mine == answers[i]) continue;
    // Each mismatch that fits a rule is counted under its rule text instead of failing the test.
    if (const char* fault = oracle_fault(cases[i], answers[i], mine)) {
      ++oracle_faults[fault];
      continue;
    }
    // Only the first 40 mismatches are reported in detail; the check on the count below still
    // covers every one.
    if (++mismatches <= 40) {
      ADD_FAILURE() << case_json(cases[i]) << "\n  node: " << show(answers[i]) << "\n  ours: " << show(mine);
    }
  }
  EXPECT_EQ(mismatches, 0) << "inputs that differ from Node";
  // The tally is printed so that mismatches excused by the rules can still be seen in the test
  // log.
  std::printf("%zu inputs agree with Node, but for these of its faults:\n", cases.size());
  for (const auto& [fault, count] : oracle_faults) std::printf("  %d: %s\n", count, fault.c_str());
}

TEST(NodeOracle, AgreesOnHandPickedInputs) {
  expect_agreement(load_cases(std::string(VANTREL_URL_DATA) + "/differential_inputs.txt"));
}

TEST(NodeOracle, AgreesOnGeneratedInputs) { expect_agreement(generated_cases(20260601, 6000)); }

// The list names real differences only: each must still differ, or leave the list.
TEST(NodeOracle, KnownDifferencesStillDiffer) {
  const auto cases = load_cases(std::string(VANTREL_URL_DATA) + "/known_differences.txt");
  // An empty list would let the loop below pass while checking nothing.
  ASSERT_FALSE(cases.empty());
  const auto answers = node_answers(cases);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A listed case that now agrees with Node fails here, so it has to leave the list; every entry
    // must also state its reason in why.
    EXPECT_NE(ours(cases[i]), answers[i]) << case_json(cases[i]) << " now agrees with Node (" << cases[i].why << ")";
    EXPECT_FALSE(cases[i].why.empty()) << case_json(cases[i]) << " has no reason";
  }
}

}  // namespace
}  // namespace vantrel::url::testing
