/*
 * Predicts which patches a run would damage by playing the run through in memory. The statuses of
 * the patches are taken before and after the chosen keys are written into a copy of the image, and
 * those that go from whole to not whole are reported. The image itself is never changed.
 */
#include "patcher/broken_patches.h"

#include <algorithm>

#include "patcher/patch_status.h"

namespace quillane {
namespace {

/// Writes the records of `patch` into `bytes` as the applier writes them
/// into a file, `shift` bytes from their offsets, growing it with zeros.
/// False, with nothing written, when a record would land below the start.
bool WriteInto(std::vector<std::uint8_t>& bytes, const ParsedPatch& patch, std::int64_t shift) {
  // All records are checked before the first is written, which keeps the promise that a refused
  // patch writes nothing. With a shift of -512, a record at 100 would land at -412 and refuses the
  // whole patch.
  for (const IpsRecord& record : patch.records) {
    if (static_cast<std::int64_t>(record.offset) + shift < 0) return false;
  }
  for (const IpsRecord& record : patch.records) {
    const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(record.offset) + shift);
    const std::size_t length = record.isRun ? record.count : record.size;
    if (length == 0) continue;
    // With 10 bytes, a record of 3 at 12 grows the image to 15, and bytes 10 and 11 stay zero.
    if (bytes.size() < at + length) bytes.resize(at + length, 0);
    if (record.isRun) {
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, record.value);
    } else {
      std::copy_n(patch.data.begin() + static_cast<std::ptrdiff_t>(record.dataIndex), length,
                  bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> PatchesARunWouldBreak(std::span<const std::uint8_t> image,
                                               Layout layout, const PatchSet& set,
                                               std::span<const std::string> keys) {
  const std::vector<PatchStatus> before = PatchStatuses(image, set.Written(OffsetShift(layout)));
  return PatchesARunWouldBreak(image, layout, before, set, keys);
}

std::vector<std::string> PatchesARunWouldBreak(std::span<const std::uint8_t> image,
                                               Layout layout,
                                               std::span<const PatchStatus> before,
                                               const PatchSet& set,
                                               std::span<const std::string> keys) {
  const std::int64_t shift = OffsetShift(layout);
  const WrittenBytes& written = set.Written(shift);
  // Without a whole patch that writes something other than zeros nothing can break, so the copy
  // and the second reading are spared.
  if (std::none_of(before.begin(), before.end(),
                   [](const PatchStatus& s) { return s.Whole() && s.standingNonZero > 0; })) {
    return {};
  }

  std::vector<std::uint8_t> after(image.begin(), image.end());
  for (const std::string& key : keys) {
    const ParsedPatch* patch = nullptr;
    try {
      patch = &set.Patch(key);
    } catch (const std::exception&) {
      break;  // The run fails here, before writing this patch.
    }
    // Patches written before the stop stay in `after`, as they would in the file.
    if (!WriteInto(after, *patch, shift)) break;
  }

  const std::vector<PatchStatus> then = PatchStatuses(after, written);
  std::vector<std::string> broken;
  // Both lists are matched by position, so `before` must hold the statuses of this same set at
  // this same layout.
  for (std::size_t n = 0; n < before.size(); ++n) {
    if (before[n].Whole() && before[n].standingNonZero > 0 && !then[n].Whole()) {
      broken.push_back(before[n].key);
    }
  }
  return broken;
}

}  // namespace quillane
