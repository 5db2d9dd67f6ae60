#include "shell/bridge_answer.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vantrel::shell {
namespace {

// Arrays shorter than this stay in the JSON text; moving them costs more.
constexpr std::size_t kMinBinaryArray = 256;

// Walks the answer's JSON text once, copying it into the header and lifting
// long byte arrays out. Gives up (the caller sends the text as it is) on
// anything that is not well-formed JSON.
class AnswerSplitter {
 public:
  explicit AnswerSplitter(std::string_view text) : t_(text) {}

  bool run() {
    if (!value()) return false;
    skip_space();
    return at_ == t_.size();
  }

  std::string header;
  std::string blobs;
  std::string places;  // ",[path,length]" entries
  bool lifted = false;

 private:
  void skip_space() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t')) ++at_;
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
    while (at_ < t_.size() && t_[at_] != '"') {
      if (t_[at_] == '\\') ++at_;
      ++at_;
    }
    if (at_ >= t_.size()) return false;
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

  // A run of integers 0..255 separated by commas, up to the closing bracket;
  // false (and nothing consumed) when the array is anything else.
  bool byte_array() {
    std::size_t i = at_ + 1;
    std::size_t mark = blobs.size();
    std::size_t count = 0;
    for (;;) {
      while (i < t_.size() && t_[i] == ' ') ++i;
      if (i >= t_.size() || t_[i] < '0' || t_[i] > '9') break;
      unsigned v = 0;
      std::size_t digits = 0;
      while (i < t_.size() && t_[i] >= '0' && t_[i] <= '9' && digits < 4) v = v * 10 + (t_[i++] - '0'), ++digits;
      if (v > 255 || (digits > 1 && t_[i - digits] == '0')) break;
      blobs.push_back(static_cast<char>(v));
      ++count;
      while (i < t_.size() && t_[i] == ' ') ++i;
      if (i < t_.size() && t_[i] == ',') {
        ++i;
        continue;
      }
      if (i < t_.size() && t_[i] == ']' && count >= kMinBinaryArray) {
        at_ = i + 1;
        places += lifted ? ",[[" : "[[";
        for (std::size_t p = 0; p < path_.size(); ++p) places += (p ? "," : "") + path_[p];
        places += "]," + std::to_string(count) + "]";
        header += "null";
        lifted = true;
        return true;
      }
      break;
    }
    blobs.resize(mark);
    return false;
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
  std::vector<std::string> path_;  // JSON tokens: quoted keys and indices
};

}  // namespace

std::string encode_answer_body(bool success, std::string json) {
  const char kind = success ? 'o' : 'e';
  if (json.size() >= kMinBinaryArray * 2) {
    AnswerSplitter splitter(json);
    if (splitter.run() && splitter.lifted) {
      std::string head = "{\"value\":" + splitter.header + ",\"blobs\":[" + splitter.places + "]}";
      std::string body;
      body.reserve(6 + head.size() + splitter.blobs.size());
      body.push_back('b');
      body.push_back(kind);
      auto n = static_cast<std::uint32_t>(head.size());
      for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(n >> (8 * i)));
      body += head;
      body += splitter.blobs;
      return body;
    }
  }
  json.insert(json.begin(), kind);
  return json;
}

}  // namespace vantrel::shell
