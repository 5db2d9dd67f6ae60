// The body that carries one answer back to the bridge script. Made without
// GTK so that it is tested directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/call.h"

namespace vantrel::shell {

// The body of one answer:
//   "o" | "e", then the JSON text                     (no byte members)
//   "b", "o" | "e", u32 little-endian header length,
//        header {"value":<the JSON text>,"blobs":[[[member name],length],...]},
//        the bytes of each byte member, back to back
// "o" is a success, "e" a rejection. The script puts each member's bytes, as
// a Uint8Array, where the JSON holds null for it. The body is `head` followed
// by `tails`, so that the bytes are moved in, never copied only to be joined.
struct AnswerBody {
  std::string head;
  std::vector<std::vector<std::uint8_t>> tails;

  std::size_t size() const;
};
AnswerBody encode_answer_body(CallResponse response);

}  // namespace vantrel::shell
