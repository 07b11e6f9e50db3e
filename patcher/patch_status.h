// How much of each built-in patch already stands in an image: the bytes
// every record would write, compared with the image's bytes at the same
// places.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "patcher/ips.h"
#include "patcher/patch_source.h"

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
};

/// "applied" when every record stands; "not applied" when no record that
/// writes a byte other than zero does; otherwise "partly applied (N of M
/// records)", N counting every standing record.
std::string StatusText(const PatchStatus& status);

/// A patch loaded and checked whole, with its records.
struct LoadedPatch {
  std::string key;
  std::vector<std::uint8_t> data;
  std::vector<IpsRecord> records;
};

/// Loads and checks the patch of `key`. Throws what loading or parsing throws.
LoadedPatch LoadChecked(const PatchSource& patches, const std::string& key);

/// A record that stands in an image, where it stands there.
struct StandingRecord {
  std::size_t patch = 0;  ///< Its patch's place in the list given.
  std::uint64_t start = 0, end = 0;
  bool nonZero = false;   ///< It writes a byte other than zero.
  /// It writes more than one byte value. A record of one repeated value
  /// also stands by chance in any stretch filled with it, so only these
  /// tell where a patch was written.
  bool severalValues = false;
};

/// The records of `patches` that stand in `image`, by the rule of
/// PatchStatuses, in the order of writing.
std::vector<StandingRecord> StandingRecords(std::span<const std::uint8_t> image,
                                            std::int64_t shift,
                                            std::span<const LoadedPatch> patches);

/// The status of each patch, in the order given (the order a run applies
/// them), in `image` (the file's bytes from its start) with every record
/// placed `shift` bytes from its offset. A byte counts as there when it
/// holds its own record's byte or the byte of any writer after it: a later
/// record of the same patch or any record of a later patch in the list, as
/// after a run that wrote both. Records that reach past the image or below
/// its start don't stand.
std::vector<PatchStatus> PatchStatuses(std::span<const std::uint8_t> image, std::int64_t shift,
                                       std::span<const LoadedPatch> patches);

}  // namespace quillane
