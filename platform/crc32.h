// The CRC-32 (zlib's function), shared by every system's digests.
#pragma once

#include <cstdint>
#include <span>

namespace quillane {

/// The CRC-32 of `data`, as zlib computes it.
std::uint32_t Crc32Of(std::span<const std::uint8_t> data);

/// The CRC-32 of the data whose CRC-32 is `crc` followed by `data`.
std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> data);

}  // namespace quillane
