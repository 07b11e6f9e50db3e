// Reading the IPS patch format.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"

namespace quillane {

/// A patch that can't be applied: not an IPS patch, damaged, or not fitting the target.
class EInvalidFile : public Exception {
 public:
  using Exception::Exception;
};

/// One record of an IPS patch. A literal record writes `size` bytes taken
/// from the patch at `dataIndex`; a run record (size 0 in the patch) writes
/// `count` copies of `value`.
struct IpsRecord {
  std::uint32_t offset = 0;
  bool isRun = false;
  std::uint16_t size = 0;
  std::uint32_t dataIndex = 0;
  std::uint16_t count = 0;
  std::uint8_t value = 0;
};

/// Past this no IPS record can write (the largest offset and the longest
/// record), so this much of an image's start is all that patches can reach.
inline constexpr std::uint64_t kPatchReach = 0xFFFFFF + 0xFFFF + 1;

/// The unsigned big-endian value of the first `Len` bytes of `Bytes`.
std::uint32_t BytesToInt(const std::uint8_t* Bytes, int Len);

/// Checks a whole patch and lists its records in patch order, up to the
/// "EOF" marker; bytes after the marker are ignored. Never reads outside
/// `patch`. Throws EInvalidFile "Patch <name> is not an IPS patch" for a
/// header other than "PATCH", and "Patch <name> is damaged" for a patch
/// that ends before its marker or inside a record.
std::vector<IpsRecord> ParseIps(std::span<const std::uint8_t> patch, const std::string& name);

}  // namespace quillane
