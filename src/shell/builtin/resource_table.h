// Objects that the shell holds for pages (images, menus, menu items), each
// under a number the page refers to it by, until the page closes it. Used on
// the event-loop thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::shell::builtin {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
  // What the resource is, in error texts ("an image", "a menu item").
  virtual std::string_view kind_text() const = 0;
};

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);
  // The table lets go of it; whoever else holds it (a menu bar) keeps it.
  std::expected<void, std::string> close(ResourceId id);
  std::expected<std::shared_ptr<Resource>, std::string> get(ResourceId id) const;

  // The resource as a T, or the text of why it is none: "no resource with id 9",
  // "resource 3 is an image, not a menu".
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get_as(ResourceId id, std::string_view wanted) const {
    auto found = get(id);
    if (!found) return std::unexpected(found.error());
    if (auto typed = std::dynamic_pointer_cast<T>(*found)) return typed;
    return std::unexpected(wrong_kind_text(id, **found, wanted));
  }

  std::size_t size() const { return resources_.size(); }

 private:
  static std::string wrong_kind_text(ResourceId id, const Resource& found, std::string_view wanted);
  std::map<ResourceId, std::shared_ptr<Resource>> resources_;
  ResourceId next_ = 1;
};

}  // namespace vantrel::shell::builtin
