// zlib's CRC-32, shared by every system's DigestsOf().
#pragma once

#include <cstdint>
#include <span>

namespace quillane {

/// The CRC-32 of `data`, as zlib computes it.
std::uint32_t Crc32Of(std::span<const std::uint8_t> data);

}  // namespace quillane
