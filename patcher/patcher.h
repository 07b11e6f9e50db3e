// Applies the patches of a parsed set to one target file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "patcher/ips.h"
#include "patcher/patch_set.h"
#include "platform/error.h"
#include "platform/file.h"

namespace quillane {

/// The largest piece written to the target at once.
inline constexpr std::size_t kChunkSize = 5000;

/// Holds one open target file from creation to destruction and writes
/// patches into it in place.
class TPatcher {
 public:
  /// Patches the open file `Stream`, which it keeps until destroyed;
  /// `FileName` names it in messages. The patches come from `patches`,
  /// which must outlive every ApplyPatch. Every record is written
  /// `OffsetShift` bytes from its offset (negative for an image without
  /// its copier header).
  TPatcher(std::unique_ptr<File> Stream, const std::string& FileName, const PatchSet& patches,
           std::int64_t OffsetShift = 0);

  /// The same over an open file that the caller keeps, open past the
  /// patcher, as a temporary copy is kept until it is moved into place.
  TPatcher(File& Stream, const std::string& FileName, const PatchSet& patches,
           std::int64_t OffsetShift = 0);

  /// Writes the records of the set's patch `Name` in patch order, each in
  /// chunks of at most kChunkSize bytes, one positioned write a chunk.
  /// Throws, before writing anything, the error the patch's loading threw,
  /// or EInvalidFile when a record would land below the start of the file.
  void ApplyPatch(const std::string& Name);

  /// Writes zeros where the growth of a run of the set's patches `Keys`
  /// leaves bytes that none of their records write: from the set's
  /// GrowthStart() (or the image's end, when it is smaller) up to where the
  /// run ends. A file grown by a run cut short may hold old bytes there
  /// (what the disk held before), which the same run again so rewrites. An
  /// image already larger than the run makes it is left as it is.
  void WriteGrowthGaps(std::span<const std::string> Keys);

  /// Pushes what was written to the disk. Throws "Cannot write file
  /// <path>: <reason>" when the system could not store it.
  void CommitToDisk();

 private:
  void CheckFits(const ParsedPatch& patch) const;
  void WriteData(std::uint64_t Offset, std::size_t Count, std::span<const std::uint8_t> Data,
                 std::size_t Index);
  void WriteFill(std::uint64_t Offset, std::uint16_t Count, std::uint8_t Value);
  void WriteZeros(std::uint64_t Offset, std::uint64_t Count);
  /// One positioned write; before the first that grows the file past its
  /// size at the start, what was written so far is pushed to the disk.
  void WriteChunk(std::uint64_t Offset, std::span<const std::uint8_t> chunk);
  /// Where in the target the record's first byte goes.
  std::uint64_t OffsetInTarget(const IpsRecord& record) const;

  const PatchSet& FPatches;
  std::int64_t FOffsetShift;
  std::string FFileName;
  std::unique_ptr<File> FOwned;  ///< The target, when the patcher keeps it.
  File* FStream;
  std::uint64_t FStartSize;  ///< The target's size when the patcher took it.
  bool FWritten = false;     ///< Something was written since the patcher took it.
  bool FGrowing = false;     ///< A write has reached past FStartSize.
  std::vector<std::uint8_t> FFill;  ///< A run record's bytes; its room serves the next.
};

}  // namespace quillane
