// The basic URL parser, state by state as the URL Standard writes it, without
// a state override. It writes the serialization as it goes: every component is
// appended to the href in order, so the URL serializer is only the bookkeeping
// of the offsets, plus the "/." that keeps a host-less path from reading as a
// host. Input bytes stand for code points: every byte from 0x80 up belongs to
// every percent-encode set, so encoding UTF-8 bytewise is the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"
#include "url/host.h"
#include "url/percent_encode.h"
#include "url/scheme.h"
#include "url/url.h"

namespace vantrel::url {

namespace detail {

namespace {

// The offsets are 32 bits. Percent-encoding triples a byte at most and domain
// to ASCII gives a host under 2^31 bytes (ICU counts in 32-bit signed lengths),
// so a base and an input of this size still fit; no real URL comes near it.
constexpr std::size_t kMaxInput = std::size_t{1} << 28;
// at returns byte values from 0 to 255, so -1 never stands for an input byte.
constexpr int kEof = -1;

// There is one state per state of the basic URL parser, and step hands the code point at p_ to the
// current one.
enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// "|" is accepted in place of ":". path_state turns it into ":" when it is the first segment of a
// file URL.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }

// The drive letter must end the text or be followed by "/", "\\", "?" or "#". For example, "c:/x"
// starts with one and "c:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// OR-ing with 0x20 folds "E" to "e", so "%2e" and "%2E" both count as a dot.
bool is_percent_dot(std::string_view s) { return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e'; }

bool is_single_dot_segment(std::string_view s) { return s == "." || is_percent_dot(s); }

// Accepts "..", ".%2e", "%2e." and "%2e%2e", with each "e" in either case.
bool is_double_dot_segment(std::string_view s) {
  switch (s.size()) {
    case 2: return s == "..";
    case 4: return (s[0] == '.' && is_percent_dot(s.substr(1))) || (is_percent_dot(s.substr(0, 3)) && s[3] == '.');
    case 6: return is_percent_dot(s.substr(0, 3)) && is_percent_dot(s.substr(3));
    default: return false;
  }
}

// Broken UTF-8 read as U+FFFD (before anything else, as the text would be
// decoded before parsing), leading and trailing C0 controls and spaces
// stripped, tabs and newlines removed; `storage` holds the text only when it
// had to change.
std::string_view clean_input(std::string_view input, std::string& storage) {
  // The lossy copy is made first, so the later steps see U+FFFD bytes and not the broken ones.
  if (!text::is_valid_utf8(input)) {
    storage = text::utf8_lossy(input);
    input = storage;
  }
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  bool has_tab_or_newline = false;
  for (const char c : input) has_tab_or_newline |= c == '\t' || c == '\n' || c == '\r';
  // The result is the trimmed view, into the caller's text or into storage, with no further copy.
  if (!has_tab_or_newline) return input;
  std::string removed;
  removed.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') removed += c;
  }
  // removed is complete before storage is overwritten, even though input may still view storage.
  storage = std::move(removed);
  return storage;
}

}  // namespace

// Parses one input against an optional base in a single pass. run drives step over every byte and
// one EOF, the state functions append to href_, and the Url's offsets record where each component
// begins in it. A Parser is meant for one run, which moves the Url out.
class Parser {
 public:
  // url_ is declared before href_, so the reference binds to a member that is already constructed.
  Parser(std::string_view input, const Url* base) : in_(input), base_(base), href_(url_.href_) {}

  std::expected<Url, ParseError> run();

 private:
  // One state's step for the code point at p_ (kEof past the end); false on failure.
  bool step(int c);
  // The states, one function each and named as the URL Standard names them.
  bool scheme_start_state(int c);
  bool scheme_state(int c);
  bool no_scheme_state(int c);
  bool special_relative_or_authority_state(int c);
  bool path_or_authority_state(int c);
  bool relative_state(int c);
  bool relative_slash_state(int c);
  bool special_authority_slashes_state(int c);
  bool special_authority_ignore_slashes_state(int c);
  bool authority_state(int c);
  bool host_state(int c);
  bool port_state(int c);
  bool file_state(int c);
  bool file_slash_state(int c);
  bool file_host_state(int c);
  bool path_start_state(int c);
  bool path_state(int c);
  bool opaque_path_state(int c);
  bool query_state(int c);
  bool fragment_state(int c);

  // Negative and past-the-end indices read as kEof, so lookahead such as at(p_ + 1) needs no
  // bounds check.
  int at(std::ptrdiff_t i) const {
    return i >= 0 && static_cast<std::size_t>(i) < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof;
  }
  // The input cap keeps href_ within 32 bits.
  std::uint32_t size() const { return static_cast<std::uint32_t>(href_.size()); }
  bool fail(const char* reason) {
    error_ = reason;
    return false;
  }

  void set_scheme(std::string_view lower_scheme_with_colon);
  void begin_authority();
  void finish_userinfo();
  bool write_host(std::string_view text);
  void write_empty_host();
  void copy_base_authority();
  void copy_base_path();
  void copy_base_query();
  void mark_path_begin();
  void shorten_path();
  void begin_query();
  void begin_fragment();
  void finish();

  std::string_view in_;
  const Url* base_;
  Url url_;
  std::string& href_;
  const char* error_ = "";

  State state_ = State::SchemeStart;
  // States step p_ back by one to have the same code point read again in the next state, or
  // forward to consume lookahead.
  std::ptrdiff_t p_ = 0;
  bool special_ = false;
  bool file_ = false;

  // Authority: the buffer is in_[buffer_start_, p_).
  std::size_t buffer_start_ = 0;
  // Set by an "@" in the authority; after it, each further "@" writes "%40".
  bool at_sign_seen_ = false;
  // Colons inside "[...]" belong to an IPv6 host, not to the port.
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::uint32_t password_colon_ = 0;  // where ":" stands in href_, once seen
  std::uint32_t port_value_ = 0;
  bool port_digits_ = false;

  bool path_begun_ = false;
  // Whether the current segment's "/" has been written; segment_begin_ marks that "/" for the dot
  // checks.
  bool segment_open_ = false;
  std::uint32_t segment_begin_ = 0;  // index of the segment's "/"
  bool query_started_ = false;
  bool fragment_started_ = false;
};

std::expected<Url, ParseError> Parser::run() {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(in_.size());
  // The reservation is only a hint, since percent-encoding can grow the href beyond it.
  href_.reserve(in_.size() + 8 + (base_ ? base_->href_.size() : 0));
  // The loop also steps once with p_ at n, so each state sees kEof. A state that steps back there
  // gets kEof again in its new state, as host_state passes it on to PathStart.
  for (;;) {
    if (!step(at(p_))) return std::unexpected(ParseError{error_});
    if (p_ >= n) break;
    ++p_;
  }
  // The offsets are closed only after a successful pass.
  finish();
  return std::move(url_);
}

// Replaces all of href_, and each caller has href_ empty at that point. scheme_end_ indexes the
// ":", so "https:" gives 5.
void Parser::set_scheme(std::string_view scheme_with_colon) {
  href_.assign(scheme_with_colon);
  url_.scheme_end_ = size() - 1;
  const std::string_view scheme = std::string_view(href_).substr(0, url_.scheme_end_);
  special_ = is_special_scheme(scheme);
  file_ = scheme == "file";
}

// The buffer starts one past p_, which stands at the last character before the authority.
void Parser::begin_authority() {
  href_ += "//";
  url_.username_begin_ = size();
  buffer_start_ = static_cast<std::size_t>(p_ + 1);
}

void Parser::finish_userinfo() {
  const std::uint32_t end = size();
  if (password_token_seen_) {
    url_.username_end_ = password_colon_;
    url_.password_begin_ = password_colon_ + 1;
  } else {
    url_.username_end_ = end;
    url_.password_begin_ = end;
  }
  url_.password_end_ = end;
  if (url_.password_begin_ == url_.password_end_) {
    // No password: no ":" either.
    href_.resize(url_.username_end_);
    url_.password_begin_ = url_.password_end_ = url_.username_end_;
  }
  if (url_.username_begin_ == url_.username_end_ && url_.password_begin_ == url_.password_end_) {
    href_.resize(url_.username_begin_);
    url_.username_end_ = url_.password_begin_ = url_.password_end_ = url_.username_begin_;
  } else {
    href_ += '@';
  }
}

// On failure href_ may keep part of the host, but the parse fails anyway.
bool Parser::write_host(std::string_view text) {
  url_.host_begin_ = size();
  const auto kind = parse_host(text, special_, href_);
  if (!kind) return fail("invalid host");
  url_.host_kind_ = *kind;
  url_.host_end_ = size();
  return true;
}

void Parser::write_empty_host() {
  href_ += "//";
  url_.username_begin_ = url_.username_end_ = url_.password_begin_ = url_.password_end_ = size();
  url_.host_begin_ = url_.host_end_ = size();
  url_.host_kind_ = HostKind::Empty;
}

// href_ holds "scheme:", the same as the base's.
void Parser::copy_base_authority() {
  const Url& b = *base_;
  // Copies "//userinfo@host:port", or nothing for a host-less base. The text before it has the
  // same length, so the base's offsets can be copied unchanged.
  const std::uint32_t end = b.host_kind_ == HostKind::None ? b.scheme_end_ + 1 : b.path_begin_;
  href_.append(b.href_, b.scheme_end_ + 1, end - (b.scheme_end_ + 1));
  url_.username_begin_ = b.username_begin_;
  url_.username_end_ = b.username_end_;
  url_.password_begin_ = b.password_begin_;
  url_.password_end_ = b.password_end_;
  url_.host_begin_ = b.host_begin_;
  url_.host_end_ = b.host_end_;
  url_.host_kind_ = b.host_kind_;
  url_.port_ = b.port_;
}

void Parser::copy_base_path() {
  mark_path_begin();
  const Url& b = *base_;
  // The path text runs up to the base's query and leaves it out.
  href_.append(b.href_, b.path_begin_, b.search_begin_ - b.path_begin_);
  url_.opaque_path_ = b.opaque_path_;
}

void Parser::copy_base_query() {
  const Url& b = *base_;
  // A base without a query adds nothing; otherwise its "?" and query are copied.
  if (b.search_begin_ == b.hash_begin_) return;
  url_.search_begin_ = size();
  href_.append(b.href_, b.search_begin_, b.hash_begin_ - b.search_begin_);
  query_started_ = true;
}

// Only the first call counts, so the path starts where the first path text, query or fragment was
// written.
void Parser::mark_path_begin() {
  if (path_begun_) return;
  path_begun_ = true;
  url_.path_begin_ = size();
}

// Cuts the last segment off at its "/", so "/a/b" becomes "/a" and an empty path stays empty. A
// file path that is just "/C:" is kept.
void Parser::shorten_path() {
  const std::string_view path = std::string_view(href_).substr(url_.path_begin_);
  if (file_ && path.size() == 3 && is_normalized_windows_drive_letter(path.substr(1))) return;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) href_.resize(url_.path_begin_ + slash);
}

void Parser::begin_query() {
  mark_path_begin();
  url_.search_begin_ = size();
  href_ += '?';
  query_started_ = true;
}

void Parser::begin_fragment() {
  mark_path_begin();
  // Without a query, search_begin_ equals hash_begin_, which gives an empty search range.
  if (!query_started_) url_.search_begin_ = size();
  url_.hash_begin_ = size();
  href_ += '#';
  fragment_started_ = true;
}

void Parser::finish() {
  mark_path_begin();
  if (!query_started_ && !fragment_started_) url_.search_begin_ = size();
  if (!fragment_started_) url_.hash_begin_ = size();
  // Without a host, the credential and host offsets all collapse to just after the ":".
  if (url_.host_kind_ == HostKind::None) {
    const std::uint32_t after_colon = url_.scheme_end_ + 1;
    url_.username_begin_ = url_.username_end_ = url_.password_begin_ = url_.password_end_ = after_colon;
    url_.host_begin_ = url_.host_end_ = after_colon;
    const std::string_view path =
        std::string_view(href_).substr(url_.path_begin_, url_.search_begin_ - url_.path_begin_);
    // A host-less path starting with "//" would read as a host when parsed again, so "/." goes in
    // front of it; for example, "web+demo:/..//x" yields "web+demo:/.//x".
    if (!url_.opaque_path_ && path.size() >= 2 && path[0] == '/' && path[1] == '/') {
      href_.insert(url_.path_begin_, "/.");
      url_.path_begin_ += 2;
      url_.search_begin_ += 2;
      url_.hash_begin_ += 2;
    }
  }
}

bool Parser::step(int c) {
  switch (state_) {
    case State::SchemeStart: return scheme_start_state(c);
    case State::Scheme: return scheme_state(c);
    case State::NoScheme: return no_scheme_state(c);
    case State::SpecialRelativeOrAuthority: return special_relative_or_authority_state(c);
    case State::PathOrAuthority: return path_or_authority_state(c);
    case State::Relative: return relative_state(c);
    case State::RelativeSlash: return relative_slash_state(c);
    case State::SpecialAuthoritySlashes: return special_authority_slashes_state(c);
    case State::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes_state(c);
    case State::Authority: return authority_state(c);
    case State::Host: return host_state(c);
    case State::Port: return port_state(c);
    case State::File: return file_state(c);
    case State::FileSlash: return file_slash_state(c);
    case State::FileHost: return file_host_state(c);
    case State::PathStart: return path_start_state(c);
    case State::Path: return path_state(c);
    case State::OpaquePath: return opaque_path_state(c);
    case State::Query: return query_state(c);
    case State::Fragment: return fragment_state(c);
  }
  return true;
}

bool Parser::scheme_start_state(int c) {
  if (is_alpha(c)) {
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    // Steps back so that NoScheme reads the same first code point.
    --p_;
  }
  return true;
}

bool Parser::scheme_state(int c) {
  if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') return true;
  if (c == ':') {
    std::string scheme;
    // The scheme is lower-cased from the input, so "HTTP:" becomes "http:".
    for (const char ch : in_.substr(0, static_cast<std::size_t>(p_))) scheme += ascii_lower(ch);
    scheme += ':';
    set_scheme(scheme);
    if (file_) {
      state_ = State::File;
    } else if (special_ && base_ && base_->scheme() == url_.scheme()) {
      state_ = State::SpecialRelativeOrAuthority;
    } else if (special_) {
      state_ = State::SpecialAuthoritySlashes;
    } else if (at(p_ + 1) == '/') {
      state_ = State::PathOrAuthority;
      ++p_;
    } else {
      // Anything else, such as "mailto:x", gets an opaque path.
      url_.opaque_path_ = true;
      mark_path_begin();
      state_ = State::OpaquePath;
    }
    return true;
  }
  // No scheme after all: start over from the first code point.
  state_ = State::NoScheme;
  // p_ is set to -1 because run increments it before the next step, so the parse restarts at byte
  // 0 as a relative URL.
  p_ = -1;
  return true;
}

bool Parser::no_scheme_state(int c) {
  // A base with an opaque path accepts only a fragment: "#f" against "mailto:x?q" gives
  // "mailto:x?q#f".
  if (!base_ || (base_->opaque_path_ && c != '#')) return fail("relative URL without a base");
  if (base_->opaque_path_) {
    // Copies the base up to its fragment and reuses its offsets, which stay valid because the
    // prefix is identical.
    href_.assign(base_->href_, 0, base_->hash_begin_);
    url_.scheme_end_ = base_->scheme_end_;
    special_ = file_ = false;
    url_.path_begin_ = base_->path_begin_;
    path_begun_ = true;
    url_.opaque_path_ = true;
    if (base_->search_begin_ != base_->hash_begin_) {
      url_.search_begin_ = base_->search_begin_;
      query_started_ = true;
    }
    begin_fragment();
    state_ = State::Fragment;
    return true;
  }
  state_ = base_->scheme() == "file" ? State::File : State::Relative;
  --p_;
  return true;
}

bool Parser::special_relative_or_authority_state(int c) {
  if (c == '/' && at(p_ + 1) == '/') {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++p_;
  } else {
    state_ = State::Relative;
    --p_;
  }
  return true;
}

bool Parser::path_or_authority_state(int c) {
  if (c == '/') {
    state_ = State::Authority;
    begin_authority();
  } else {
    state_ = State::Path;
    --p_;
  }
  return true;
}

bool Parser::relative_state(int c) {
  // href_ is empty when NoScheme led here; after a scheme, it already holds the same scheme.
  if (href_.empty()) set_scheme(std::string_view(base_->href_).substr(0, base_->scheme_end_ + 1));
  if (c == '/' || (special_ && c == '\\')) {
    state_ = State::RelativeSlash;
    return true;
  }
  copy_base_authority();
  copy_base_path();
  if (c == '?') {
    begin_query();
    state_ = State::Query;
  } else if (c == '#') {
    copy_base_query();
    begin_fragment();
    state_ = State::Fragment;
  } else if (c != kEof) {
    shorten_path();
    state_ = State::Path;
    --p_;
  } else {
    copy_base_query();
  }
  return true;
}

bool Parser::relative_slash_state(int c) {
  if (special_ && (c == '/' || c == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::Authority;
    begin_authority();
  } else {
    copy_base_authority();
    state_ = State::Path;
    --p_;
  }
  return true;
}

bool Parser::special_authority_slashes_state(int c) {
  // Two slashes are consumed here; otherwise the code point is read again in the next state, which
  // skips any further slashes.
  if (c == '/' && at(p_ + 1) == '/') {
    ++p_;
  } else {
    --p_;
  }
  state_ = State::SpecialAuthorityIgnoreSlashes;
  return true;
}

bool Parser::special_authority_ignore_slashes_state(int c) {
  if (c != '/' && c != '\\') {
    state_ = State::Authority;
    // The step back comes before begin_authority so that the buffer starts at this code point.
    --p_;
    begin_authority();
  }
  return true;
}

bool Parser::authority_state(int c) {
  if (c == '@') {
    // A later "@" belongs to the userinfo, so "a@b@h" gives the username "a%40b" and the host "h".
    if (at_sign_seen_) href_ += "%40";
    at_sign_seen_ = true;
    for (const char ch : in_.substr(buffer_start_, static_cast<std::size_t>(p_) - buffer_start_)) {
      // Only the first ":" in all the userinfo separates the password; later ones go through
      // kUserinfoSet.
      if (ch == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        password_colon_ = size();
        href_ += ':';
        continue;
      }
      append_encoded(href_, static_cast<unsigned char>(ch), kUserinfoSet);
    }
    // The buffer restarts after the "@", so it ends up holding just the host text.
    buffer_start_ = static_cast<std::size_t>(p_ + 1);
    return true;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
    if (at_sign_seen_ && buffer_start_ == static_cast<std::size_t>(p_)) return fail("credentials without a host");
    finish_userinfo();
    // Rewinds to just before the buffer so that host_state reads the host text again from its
    // start.
    p_ = static_cast<std::ptrdiff_t>(buffer_start_) - 1;
    state_ = State::Host;
  }
  return true;
}

bool Parser::host_state(int c) {
  if (c == ':' && !inside_brackets_) {
    if (buffer_start_ == static_cast<std::size_t>(p_)) return fail("port without a host");
    if (!write_host(in_.substr(buffer_start_, static_cast<std::size_t>(p_) - buffer_start_))) return false;
    state_ = State::Port;
    return true;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
    const std::string_view text = in_.substr(buffer_start_, static_cast<std::size_t>(p_) - buffer_start_);
    --p_;
    if (special_ && text.empty()) return fail("missing host");
    if (!write_host(text)) return false;
    state_ = State::PathStart;
    return true;
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  return true;
}

bool Parser::port_state(int c) {
  if (is_digit(c)) {
    port_value_ = port_value_ * 10 + static_cast<std::uint32_t>(c - '0');
    if (port_value_ > 65535) return fail("port out of range");
    port_digits_ = true;
    return true;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\')) {
    if (port_digits_ && default_port(url_.scheme()) != port_value_) {
      url_.port_ = static_cast<std::uint16_t>(port_value_);
      href_ += ':';
      href_ += std::to_string(port_value_);
    }
    state_ = State::PathStart;
    --p_;
    return true;
  }
  // Any other code point, as in "h:8a", fails.
  return fail("invalid port");
}

bool Parser::file_state(int c) {
  // href_ is empty when NoScheme led here.
  if (href_.empty()) set_scheme("file:");
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
    return true;
  }
  if (base_ && base_->scheme() == "file") {
    copy_base_authority();
    copy_base_path();
    if (c == '?') {
      begin_query();
      state_ = State::Query;
    } else if (c == '#') {
      copy_base_query();
      begin_fragment();
      state_ = State::Fragment;
    } else if (c != kEof) {
      if (!starts_with_windows_drive_letter(in_.substr(static_cast<std::size_t>(p_)))) {
        shorten_path();
      } else {
        href_.resize(url_.path_begin_);
      }
      state_ = State::Path;
      --p_;
    } else {
      copy_base_query();
    }
    return true;
  }
  // Without a file base, the host is empty and the path starts at this code point.
  write_empty_host();
  state_ = State::Path;
  --p_;
  return true;
}

bool Parser::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::FileHost;
    // FileHost's buffer starts after the second slash.
    buffer_start_ = static_cast<std::size_t>(p_ + 1);
    return true;
  }
  if (base_ && base_->scheme() == "file") {
    copy_base_authority();
    mark_path_begin();
    const std::string_view rest = c == kEof ? std::string_view() : in_.substr(static_cast<std::size_t>(p_));
    const std::string_view base_path =
        std::string_view(base_->href_).substr(base_->path_begin_, base_->search_begin_ - base_->path_begin_);
    if (!starts_with_windows_drive_letter(rest) && base_path.size() >= 3 &&
        is_normalized_windows_drive_letter(base_path.substr(1, 2)) && (base_path.size() == 3 || base_path[3] == '/')) {
      href_.append(base_path.substr(0, 3));
    }
  } else {
    write_empty_host();
  }
  state_ = State::Path;
  --p_;
  return true;
}

bool Parser::file_host_state(int c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    const std::string_view text = in_.substr(buffer_start_, static_cast<std::size_t>(p_) - buffer_start_);
    --p_;
    if (is_windows_drive_letter(text)) {
      // The "host" is the first path segment.
      write_empty_host();
      mark_path_begin();
      segment_begin_ = size();
      href_ += '/';
      href_ += text;
      segment_open_ = true;
      state_ = State::Path;
    } else if (text.empty()) {
      write_empty_host();
      state_ = State::PathStart;
    } else {
      href_ += "//";
      url_.username_begin_ = url_.username_end_ = url_.password_begin_ = url_.password_end_ = size();
      if (!write_host(text)) return false;
      if (std::string_view(href_).substr(url_.host_begin_) == "localhost") {
        href_.resize(url_.host_begin_);
        url_.host_end_ = url_.host_begin_;
        url_.host_kind_ = HostKind::Empty;
      }
      state_ = State::PathStart;
    }
  }
  return true;
}

bool Parser::path_start_state(int c) {
  // A special path starts with one "/" or "\\", consumed here; path_state then writes its own "/".
  if (special_) {
    state_ = State::Path;
    if (c != '/' && c != '\\') --p_;
  } else if (c == '?') {
    begin_query();
    state_ = State::Query;
  } else if (c == '#') {
    begin_fragment();
    state_ = State::Fragment;
  } else if (c != kEof) {
    state_ = State::Path;
    if (c != '/') --p_;
  }
  return true;
}

bool Parser::path_state(int c) {
  // The segment's "/" is written as the segment opens, and segment_begin_ remembers where it
  // stands.
  if (!segment_open_) {
    mark_path_begin();
    segment_begin_ = size();
    href_ += '/';
    segment_open_ = true;
  }
  const bool slash = c == '/' || (special_ && c == '\\');
  if (!(slash || c == kEof || c == '?' || c == '#')) {
    // The rest of the segment in one go.
    std::size_t i = static_cast<std::size_t>(p_);
    for (; i < in_.size(); ++i) {
      const char ch = in_[i];
      if (ch == '/' || ch == '?' || ch == '#' || (special_ && ch == '\\')) break;
      append_encoded(href_, static_cast<unsigned char>(ch), kPathSet);
    }
    p_ = static_cast<std::ptrdiff_t>(i) - 1;
    return true;
  }
  const std::string_view segment = std::string_view(href_).substr(segment_begin_ + 1);
  // A ".." segment goes with its "/" and the segment before it, so "/a/b/../c" gives "/a/c". At
  // the end of the path a "/" is put back, so "/a/b/.." gives "/a/".
  if (is_double_dot_segment(segment)) {
    href_.resize(segment_begin_);
    shorten_path();
    if (!slash) href_ += '/';
  } else if (is_single_dot_segment(segment)) {
    href_.resize(segment_begin_);
    if (!slash) href_ += '/';
  } else if (file_ && segment_begin_ == url_.path_begin_ && is_windows_drive_letter(segment)) {
    href_[segment_begin_ + 2] = ':';
  }
  segment_open_ = false;
  if (c == '?') {
    begin_query();
    state_ = State::Query;
  } else if (c == '#') {
    begin_fragment();
    state_ = State::Fragment;
  }
  return true;
}

bool Parser::opaque_path_state(int c) {
  if (c == '?') {
    begin_query();
    state_ = State::Query;
  } else if (c == '#') {
    begin_fragment();
    state_ = State::Fragment;
  } else if (c != kEof) {
    // Each byte goes through the C0 control set on its own.
    append_encoded(href_, static_cast<unsigned char>(c), kC0ControlSet);
  }
  return true;
}

bool Parser::query_state(int c) {
  if (c == '#') {
    begin_fragment();
    state_ = State::Fragment;
  } else if (c != kEof) {
    // The whole query up to "#" is encoded in one pass with the set that fits the scheme, and p_
    // is left on its last byte.
    const EncodeSet& set = special_ ? kSpecialQuerySet : kQuerySet;
    std::size_t i = static_cast<std::size_t>(p_);
    for (; i < in_.size() && in_[i] != '#'; ++i) append_encoded(href_, static_cast<unsigned char>(in_[i]), set);
    p_ = static_cast<std::ptrdiff_t>(i) - 1;
  }
  return true;
}

bool Parser::fragment_state(int c) {
  if (c != kEof) {
    // Everything left is fragment and is encoded in one go. p_ moves to the last byte, so the next
    // step sees EOF.
    append_encoded(href_, in_.substr(static_cast<std::size_t>(p_)), kFragmentSet);
    p_ = static_cast<std::ptrdiff_t>(in_.size()) - 1;
  }
  return true;
}

}  // namespace detail

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  // The cap is checked on the input as given, before cleaning.
  if (input.size() > detail::kMaxInput) return std::unexpected(ParseError{"input too long"});
  std::string storage;
  // cleaned may point into storage, which lives until the parse returns.
  const std::string_view cleaned = detail::clean_input(input, storage);
  return detail::Parser(cleaned, base).run();
}

}  // namespace vantrel::url
