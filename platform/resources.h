// The data built into the executable.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/error.h"

namespace quillane {

/// The bytes of the item of resource type `type` named `name` built into the
/// executable, the name matched without regard to letter case. Throws
/// "Resource <name> not found", with the name as passed.
std::span<const std::uint8_t> FindBuiltinResource(std::string_view type, std::string_view name);

}  // namespace quillane
