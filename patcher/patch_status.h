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

  /// Every record stands (a patch without records stands whole).
  bool Whole() const { return standing == records; }
};

/// "applied", "not applied" or "partly applied (N of M records)".
std::string StatusText(const PatchStatus& status);

/// A patch loaded and checked whole, with its records.
struct LoadedPatch {
  std::string key;
  std::vector<std::uint8_t> data;
  std::vector<IpsRecord> records;
};

/// Loads and checks the patch of `key`. Throws what loading or parsing throws.
LoadedPatch LoadChecked(const PatchSource& patches, const std::string& key);

/// The status of each patch, in the order given (the order a run applies
/// them), in `image` (the file's bytes from its start) with every record
/// placed `shift` bytes from its offset. A byte that a patch later in the
/// list writes counts as there when it holds that patch's byte, as after
/// a run that applied both. Records that reach past the image or below
/// its start don't stand.
std::vector<PatchStatus> PatchStatuses(std::span<const std::uint8_t> image, std::int64_t shift,
                                       std::span<const LoadedPatch> patches);

}  // namespace quillane
