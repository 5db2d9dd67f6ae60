// Makes calls whose response slot records the answer, as the shell's would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"
#include "shell/core/call.h"

namespace vantrel::testing {

struct RecordedAnswer {
  shell::WebViewRef webview;
  std::string command;
  shell::CallResponse::Kind kind;
  // The whole answer as JSON text: byte members written as arrays of numbers
  // where the answer's own text holds null for them.
  std::string json;
  std::uint32_t callback_id;
  std::uint32_t error_id;
  std::vector<std::string> byte_members;  // names of the members that crossed as bytes
};

// The answer's text with each byte member's null replaced by its numbers.
inline std::string json_with_byte_members(const shell::CallResponse& response) {
  std::string text = response.json;
  for (const shell::ByteMember& member : response.byte_members) {
    std::string place;
    base::write_json_string(place, member.name);
    place += ":null";
    const std::size_t at = text.find(place);
    if (at == std::string::npos) return "byte member " + member.name + " has no null in " + response.json;
    std::string numbers;
    base::append_byte_array(numbers, member.bytes);
    text.replace(at + place.size() - 4, 4, numbers);
  }
  return text;
}

class CallRecorder {
 public:
  // A responder whose slot holds a callback that records into this recorder.
  shell::CallResponder responder(std::string command, std::uint32_t callback_id = 7, std::uint32_t error_id = 8) {
    auto slot = std::make_shared<shell::ResponseSlot>();
    slot->answer = [this](shell::WebViewRef webview, const std::string& name, const shell::CallResponse& response,
                          std::uint32_t cb, std::uint32_t err) {
      std::lock_guard lock(mutex_);
      std::vector<std::string> members;
      members.reserve(response.byte_members.size());
      for (const auto& member : response.byte_members) members.push_back(member.name);
      answers_.push_back({webview, name, response.kind, json_with_byte_members(response), cb, err, std::move(members)});
      changed_.notify_all();
    };
    return shell::CallResponder{shell::WebViewRef{42}, std::move(command), std::move(slot), callback_id, error_id};
  }

  shell::InvokeCall call(std::string command, shell::InvokeArgs args) {
    shell::InvokeCall call;
    call.message.webview = shell::WebViewRef{42};
    call.message.command = command;
    call.message.args = std::move(args);
    call.responder = responder(std::move(command));
    return call;
  }

  std::vector<RecordedAnswer> answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

  // Waits until `count` answers arrived (or a generous time passed).
  std::vector<RecordedAnswer> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return answers_.size() >= count; });
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedAnswer> answers_;
};

}  // namespace vantrel::testing
