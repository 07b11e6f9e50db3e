// CRC-32 on POSIX systems: libdeflate's, the same function as zlib's, with
// the processor's carry-less multiply where it has one (several times
// zlib's speed over an image's 3 MiB).
#include <libdeflate.h>

#include "platform/crc32.h"

namespace quillane {

std::uint32_t Crc32Update(std::uint32_t crc, std::span<const std::uint8_t> data) {
  // Given no buffer, libdeflate gives the starting value rather than `crc`.
  if (data.empty()) return crc;
  return libdeflate_crc32(crc, data.data(), data.size());
}

std::uint32_t Crc32Of(std::span<const std::uint8_t> data) {
  return Crc32Update(0, data);
}

}  // namespace quillane
