// The body of one command call as the bridge script sends it:
//   [u32 little-endian header length][header JSON][byte buffers, back to back]
// The header holds the command name, the page's callback and error ids, the
// arguments with null where a byte buffer stood, and where each buffer goes.
// The invoke key travels beside the body, so that a body that cannot be read
// can still be refused for a caller that has the key. Decoded without GTK so
// that it is tested directly.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "shell/core/call.h"

namespace vantrel::shell {

struct BridgeRequest {
  std::string command;
  std::uint32_t callback_id = 0;
  std::uint32_t error_id = 0;
  InvokeArgs args;
};

// The reason, a text for the page, when the body is none that the bridge
// script makes.
std::expected<BridgeRequest, std::string> decode_bridge_request(std::span<const std::uint8_t> body);

}  // namespace vantrel::shell
