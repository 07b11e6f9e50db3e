/*
 * Serves patches from the executable's own resources: Load gives the caller a copy, Borrow a view
 * of the bytes in place, and both functions below build their object on first call and return the
 * same one ever after.
 */
#include "patchset/builtin_patches.h"

#include "platform/resources.h"

namespace quillane {

std::vector<std::uint8_t> BuiltinPatchSet::Load(const std::string& name) const {
  std::span<const std::uint8_t> item = FindBuiltinResource(kPatchResourceType, name);
  return {item.begin(), item.end()};
}

std::span<const std::uint8_t> BuiltinPatchSet::Borrow(const std::string& name) const {
  try {
    // Where Load lets a failed lookup throw, this turns it into an empty span.
    return FindBuiltinResource(kPatchResourceType, name);
  } catch (const Exception&) {
    return {};  // Load tells why.
  }
}

const std::vector<std::string>& BuiltinPatchKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> all = {"main", "all"};
    all.insert(all.end(), kFixKeys.begin(), kFixKeys.end());
    return all;
  }();
  return keys;
}

const PatchSource& BuiltinPatches() {
  static const BuiltinPatchSet patches;  // Stateless and read-only.
  return patches;
}

}  // namespace quillane
