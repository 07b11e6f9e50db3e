// CRC-32 from zlib, the same on every system.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/crc32.h"

namespace quillane {

// Fed in pieces that zlib's length type can hold.
std::uint32_t Crc32Of(std::span<const std::uint8_t> data) {
  uLong crc = ::crc32(0L, Z_NULL, 0);
  while (!data.empty()) {
    const std::size_t piece = std::min<std::size_t>(data.size(), UINT_MAX);
    crc = ::crc32(crc, data.data(), static_cast<uInt>(piece));
    data = data.subspan(piece);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace quillane
