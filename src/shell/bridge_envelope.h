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

#include "shell/ipc/json.h"

namespace vantrel::shell {

struct BridgeEnvelope {
  std::string invoke_key;
  std::string command;
  std::uint32_t callback_id = 0;
  std::uint32_t error_id = 0;
  ipc::InvokeArgs args;
};

// Nothing for a body that the bridge script did not make.
std::optional<BridgeEnvelope> decode_bridge_envelope(std::span<const std::uint8_t> body);

}  // namespace vantrel::shell
