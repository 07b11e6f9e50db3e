// How much of each patch of a set already stands in an image: the bytes
// every record would write, compared with the image's bytes at the same
// places.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "patcher/written_bytes.h"

namespace quillane {

/// How much of one patch stands in an image.
struct PatchStatus {
  std::string key;
  std::size_t standing = 0;         ///< Records whose every byte is there.
  std::size_t records = 0;          ///< Records of the patch.
  std::uint64_t standingBytes = 0;  ///< Bytes the standing records write.
  /// Standing records that write a byte other than zero. Records of zeros
  /// alone stand by chance wherever the image is zero (as in the stretch an
  /// image grown by EQUIP gains), so they never alone make a patch "partly
  /// applied".
  std::size_t standingNonZero = 0;

  /// Every record stands (a patch without records stands whole).
  bool Whole() const { return standing == records; }
  /// The patch stands in the image, wholly or in part: every record, or
  /// one that writes a byte other than zero.
  bool Stands() const { return Whole() || standingNonZero > 0; }
};

/// True when no patch of `statuses` stands in the image, wholly or in
/// part: an image before any patch.
bool NoPatchStands(std::span<const PatchStatus> statuses);

/// "applied" when every record stands; "not applied" when no record that
/// writes a byte other than zero does; otherwise "partly applied (N of M
/// records)", N counting every standing record.
std::string StatusText(const PatchStatus& status);

/// The records of `written` that stand in `image` (WrittenBytes::Stands),
/// in the order of writing.
std::vector<const PlacedRecord*> StandingRecords(std::span<const std::uint8_t> image,
                                                 const WrittenBytes& written);

/// The status of each patch of the set, in its order, in `image` (the
/// file's bytes from its start), with the records placed as `written`
/// places them.
std::vector<PatchStatus> PatchStatuses(std::span<const std::uint8_t> image,
                                       const WrittenBytes& written);

/// The numbers of the records of `written` that stand in `image`, placed
/// `movedBy` further (WrittenBytes::Stands), in the order of writing. A
/// record keeps its number however far it is moved.
std::vector<std::size_t> StandingRecordNumbers(std::span<const std::uint8_t> image,
                                               const WrittenBytes& written,
                                               std::int64_t movedBy = 0);

/// The statuses from the records of `written` already found standing, by
/// their numbers (StandingRecordNumbers), for a caller that has asked the
/// image once.
std::vector<PatchStatus> PatchStatuses(const WrittenBytes& written,
                                       std::span<const std::size_t> standing);

}  // namespace quillane
