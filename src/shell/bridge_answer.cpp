#include "shell/bridge_answer.h"

#include "shell/byte_list_scan.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vantrel::shell {
namespace {

// Arrays shorter than this stay in the JSON text; moving them costs more.
constexpr std::size_t kMinBinaryArray = 256;

// Walks the answer's JSON text once, copying it into the header and lifting
// long byte arrays out into `blobs`, which has room for every byte the text
// can hold. Gives up (the caller sends the text as it is) on anything that is
// not well-formed JSON.
class AnswerSplitter {
 public:
  AnswerSplitter(std::string_view text, char* blobs) : t_(text), blobs_(blobs) {}

  bool run() {
    if (!value()) return false;
    skip_space();
    return at_ == t_.size();
  }

  std::size_t blob_size() const { return used_; }

  std::string header;
  std::string places;  // ",[path,length]" entries
  bool lifted = false;

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  static bool is_digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

  void skip_space() {
    while (at_ < t_.size() && is_space(t_[at_])) ++at_;
  }

  bool value() {
    skip_space();
    if (at_ >= t_.size()) return false;
    char c = t_[at_];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') return string_token(header);
    return scalar();
  }

  bool string_token(std::string& out) {
    std::size_t start = at_++;
    for (;;) {
      at_ = t_.find_first_of("\"\\", at_);
      if (at_ == std::string_view::npos) return false;
      if (t_[at_] == '"') break;
      at_ += 2;  // the escaped character, whatever it is
    }
    ++at_;
    out.append(t_.substr(start, at_ - start));
    return true;
  }

  bool scalar() {
    std::size_t start = at_;
    while (at_ < t_.size() && std::strchr(",]} \n\r\t", t_[at_]) == nullptr) ++at_;
    if (at_ == start) return false;
    header.append(t_.substr(start, at_ - start));
    return true;
  }

  bool object() {
    header.push_back('{');
    ++at_;
    skip_space();
    if (at_ < t_.size() && t_[at_] == '}') {
      ++at_;
      header.push_back('}');
      return true;
    }
    for (;;) {
      skip_space();
      if (at_ >= t_.size() || t_[at_] != '"') return false;
      std::string key;
      if (!string_token(key)) return false;
      header += key;
      skip_space();
      if (at_ >= t_.size() || t_[at_] != ':') return false;
      ++at_;
      header.push_back(':');
      path_.push_back(std::move(key));
      if (!value()) return false;
      path_.pop_back();
      skip_space();
      if (at_ >= t_.size()) return false;
      if (t_[at_] == '}') {
        ++at_;
        header.push_back('}');
        return true;
      }
      if (t_[at_] != ',') return false;
      ++at_;
      header.push_back(',');
    }
  }

  // Integers 0..255 in their JSON form, separated by commas, up to the closing
  // bracket: the form the program's writers give byte arrays. False, and
  // nothing kept, when the array is anything else; it then stays in the text.
  bool byte_array() {
    const char* const text = t_.data();
    const char* const end = text + t_.size();
    const char* start = text + at_ + 1;  // of the element being read
    char* out = blobs_ + used_;
    char* const first = out;
    for (;;) {
      // As far as whole blocks of characters go, many at a time.
      if (start - text >= 4) {
        ByteBlocks read = read_byte_blocks(text, start, end, out);
        if (read.refused) return false;
        start = read.next;
        out = read.out;
      }
      // Then one element alone: near the start of the text, and at the end of
      // the array, where other characters follow.
      const char* p = start;
      if (p == end || !is_digit(*p)) return false;
      unsigned v = static_cast<unsigned>(*p++ - '0');
      if (p != end && is_digit(*p)) {
        if (v == 0) return false;  // a leading zero is no JSON
        v = v * 10 + static_cast<unsigned>(*p++ - '0');
        if (p != end && is_digit(*p)) {
          v = v * 10 + static_cast<unsigned>(*p++ - '0');
          if (v > 255) return false;
        }
      }
      *out++ = static_cast<char>(v);
      if (p == end) return false;
      if (*p == ']') return commit(p + 1, out, first);
      if (*p != ',') return false;
      start = p + 1;
    }
  }

  // Keeps the array that ended before `p` as lifted bytes, from `first` to `out`.
  bool commit(const char* p, const char* out, const char* first) {
    const auto count = static_cast<std::size_t>(out - first);
    if (count < kMinBinaryArray) return false;
    at_ = static_cast<std::size_t>(p - t_.data());
    used_ += count;
    places += lifted ? ",[[" : "[[";
    for (std::size_t i = 0; i < path_.size(); ++i) places += (i ? "," : "") + path_[i];
    places += "]," + std::to_string(count) + "]";
    header += "null";
    lifted = true;
    return true;
  }

  bool array() {
    if (byte_array()) return true;
    header.push_back('[');
    ++at_;
    skip_space();
    if (at_ < t_.size() && t_[at_] == ']') {
      ++at_;
      header.push_back(']');
      return true;
    }
    for (std::size_t index = 0;; ++index) {
      path_.push_back(std::to_string(index));
      if (!value()) return false;
      path_.pop_back();
      skip_space();
      if (at_ >= t_.size()) return false;
      if (t_[at_] == ']') {
        ++at_;
        header.push_back(']');
        return true;
      }
      if (t_[at_] != ',') return false;
      ++at_;
      header.push_back(',');
    }
  }

  std::string_view t_;
  std::size_t at_ = 0;
  char* blobs_;
  std::size_t used_ = 0;
  std::vector<std::string> path_;  // JSON tokens: quoted keys and indices
};

}  // namespace

AnswerBody encode_answer_body(bool success, std::string json) {
  const char kind = success ? 'o' : 'e';
  if (json.size() >= kMinBinaryArray * 2) {
    std::string header, places;
    std::string blobs;
    // Every lifted byte took at least two characters of the text. The room is
    // taken up front but not written, so that pages never written are never
    // taken, and lifting never moves what it has lifted.
    blobs.resize_and_overwrite(json.size() / 2 + 1, [&](char* out, std::size_t) -> std::size_t {
      AnswerSplitter splitter(json, out);
      if (!splitter.run() || !splitter.lifted) return 0;
      header = std::move(splitter.header);
      places = std::move(splitter.places);
      return splitter.blob_size();
    });
    if (!places.empty()) {
      std::string().swap(json);
      AnswerBody body;
      const std::size_t n = 9 + header.size() + 10 + places.size() + 2;
      body.head.reserve(6 + n);
      body.head.push_back('b');
      body.head.push_back(kind);
      for (int i = 0; i < 4; ++i) body.head.push_back(static_cast<char>(n >> (8 * i)));
      body.head += "{\"value\":";
      body.head += header;
      body.head += ",\"blobs\":[";
      body.head += places;
      body.head += "]}";
      body.tail = std::move(blobs);
      return body;
    }
  }
  return AnswerBody{std::string(1, kind), std::move(json)};
}

}  // namespace vantrel::shell
