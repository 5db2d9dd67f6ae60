// The body of one command call as the bridge script sends it:
//   [u32 little-endian header length][header JSON][byte buffers, back to back]
// The header holds the invoke key, the command name, the page's callback and
// error ids, the arguments with null where a byte buffer stood, and where each
// buffer goes. Decoded without GTK so that it is tested directly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/call.h"

namespace vantrel::shell {

struct BridgeEnvelope {
  std::string invoke_key;
  std::string command;
  std::uint32_t callback_id = 0;
  std::uint32_t error_id = 0;
  shell::InvokeArgs args;
};

// Nothing for a body that the bridge script did not make.
std::optional<BridgeEnvelope> decode_bridge_envelope(std::span<const std::uint8_t> body);

}  // namespace vantrel::shell

namespace vantrel::shell {

// The body that carries one answer back to the bridge script. Long arrays of
// integers 0 to 255 in the answer's JSON (a WebP file, say) travel as raw bytes
// after a small JSON header, and the script rebuilds the same value:
//   "o" | "e", then the JSON text                     (nothing worth moving)
//   "b", "o" | "e", u32 little-endian header length,
//        header {"value":<JSON, null where an array stood>,"blobs":[[path,length],...]},
//        the bytes of each array, back to back
// "o" is a success, "e" a rejection. A text that is not JSON goes as it is.
std::string encode_answer_body(bool success, std::string json);

}  // namespace vantrel::shell
