/*
 * Implements the table's id bookkeeping. add hands out the next counter value and stores the
 * shared pointer under it. close and get look the id up in the ordered map, and an unknown id in
 * either becomes the same "no resource" text.
 */
#include "shell/builtin/resource_table.h"

#include <utility>

namespace vantrel::shell::builtin {
namespace {

std::string unknown_text(ResourceId id) { return "no resource with id " + std::to_string(id); }

}  // namespace

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  // Ids are never reused in a run, so a stale id cannot reach a newer object.
  const ResourceId id = next_++;
  resources_.emplace(id, std::move(resource));
  return id;
}

std::expected<void, std::string> ResourceTable::close(ResourceId id) {
  // erase returns how many entries it removed, so 0 means the id was never handed out or was
  // already closed.
  if (resources_.erase(id) == 0) return std::unexpected(unknown_text(id));
  return {};
}

std::expected<std::shared_ptr<Resource>, std::string> ResourceTable::get(ResourceId id) const {
  auto found = resources_.find(id);
  if (found == resources_.end()) return std::unexpected(unknown_text(id));
  return found->second;
}

std::string ResourceTable::wrong_kind_text(ResourceId id, const Resource& found, std::string_view wanted) {
  return "resource " + std::to_string(id) + " is " + std::string(found.kind_text()) + ", not " + std::string(wanted);
}

}  // namespace vantrel::shell::builtin
