/*
 * Encodes one call's answer for the bridge script. Without byte members, it is a kind letter
 * followed by the JSON. With byte members, it is a framed header that names each member and its
 * length, and the bytes are kept apart as tails.
 */
#include "shell/bridge/bridge_answer.h"

#include <string_view>
#include <utility>

#include "base/json.h"

namespace vantrel::shell {

std::size_t AnswerBody::size() const {
  std::size_t n = head.size();
  for (const auto& tail : tails) n += tail.size();
  return n;
}

AnswerBody encode_answer_body(CallResponse response) {
  const char kind = response.kind == CallResponse::Kind::Success ? 'o' : 'e';
  AnswerBody body;
  if (response.byte_members.empty()) {
    body.head.reserve(1 + response.json.size());
    body.head.push_back(kind);
    body.head += response.json;
    return body;
  }
  std::string header = "{\"value\":";
  header += response.json;
  header += ",\"blobs\":[";
  for (std::size_t i = 0; i < response.byte_members.size(); ++i) {
    ByteMember& member = response.byte_members[i];
    header += i ? ",[[" : "[[";
    base::write_json_string(header, member.name);
    header += "],";
    header += std::to_string(member.bytes.size());
    header += ']';
    body.tails.push_back(std::move(member.bytes));
  }
  header += "]}";
  const std::size_t n = header.size();
  body.head.reserve(6 + n);
  body.head.push_back('b');
  body.head.push_back(kind);
  // The header length as four little-endian bytes; for example, a 300-byte header gives 2C 01 00
  // 00.
  for (int i = 0; i < 4; ++i) body.head.push_back(static_cast<char>(n >> (8 * i)));
  body.head += header;
  return body;
}

}  // namespace vantrel::shell
