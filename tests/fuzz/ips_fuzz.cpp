// Feeds arbitrary bytes to the patch parser. AddressSanitizer catches any
// read past the patch; the checks below catch records that point outside it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "patcher/ips.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes, so that one byte too far is a heap overflow.
  std::vector<std::uint8_t> patch(data, data + size);
  try {
    for (const quillane::IpsRecord& record : quillane::ParseIps(patch, "fuzz")) {
      if (record.offset > 0xFFFFFF) std::abort();
      if (!record.isRun && (record.size == 0 || record.dataIndex + record.size > patch.size())) {
        std::abort();
      }
    }
  } catch (const quillane::EInvalidFile&) {
    // A rejected patch is a correct answer.
  }
  return 0;
}
