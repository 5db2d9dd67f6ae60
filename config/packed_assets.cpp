/*
 * Finds an asset by binary search over its key, so it relies on the table's entries being sorted
 * by key in byte order.
 */
#include "config/packed_assets.h"

#include <algorithm>

namespace vantrel::config {

const PackedAsset* PackedAssets::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const PackedAsset& e, std::string_view k) { return e.key < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

}  // namespace vantrel::config
