// Where a patcher finds its patches by key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillane {

/// Gives the whole content of a patch by its key.
class PatchSource {
 public:
  virtual ~PatchSource() = default;

  /// The patch's bytes. Throws "Resource <name> not found" when no patch has the key.
  virtual std::vector<std::uint8_t> Load(const std::string& name) const = 0;

  /// The patch's bytes where they stay in place as long as the program
  /// runs (built into it), for a reader that needs no copy of its own;
  /// empty where they don't or no patch has the key (Load then tells).
  virtual std::span<const std::uint8_t> Borrow(const std::string& /*name*/) const { return {}; }
};

}  // namespace quillane
