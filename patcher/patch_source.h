// Where a patcher finds its patches by key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillane {

/// Gives the whole content of a patch by its key.
class PatchSource {
 public:
  virtual ~PatchSource() = default;

  /// The patch's bytes. Throws "Resource <name> not found" when no patch has the key.
  virtual std::vector<std::uint8_t> Load(const std::string& name) const = 0;
};

}  // namespace quillane
