// CRC-32 on Windows: zlib's, linked in.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/crc32.h"

namespace quillane {

// Fed in pieces that zlib's length type can hold.
std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> data) {
  uLong value = crc;
  while (!data.empty()) {
    const std::size_t piece = std::min<std::size_t>(data.size(), UINT_MAX);
    value = ::crc32(value, data.data(), static_cast<uInt>(piece));
    data = data.subspan(piece);
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t Crc32Of(std::span<const std::uint8_t> data) {
  return Crc32Update(static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0)), data);
}

}  // namespace quillane
