// Applies built-in IPS patches to one target file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "patcher/ips.h"
#include "patcher/layout.h"
#include "patcher/patch_source.h"
#include "platform/platform.h"

namespace quillane {

/// The largest piece written to the target at once.
inline constexpr std::size_t kChunkSize = 5000;

/// Holds one target file open, exclusively, from creation to destruction
/// and writes patches into it in place.
class TPatcher {
 public:
  /// Opens `FileName` for reading and writing, exclusively, then, when
  /// `MakeBackup`, copies it through that one handle to `FileName + ".BAK"`,
  /// so the backup is the very file that gets patched. Every record is
  /// written `OffsetShift` bytes from its offset (negative for an image
  /// without its copier header).
  TPatcher(const std::string& FileName, bool MakeBackup, FileSystem& files,
           const PatchSource& patches, std::int64_t OffsetShift = 0);

  /// Patches the open file `Stream`, which it keeps until destroyed;
  /// `FileName` names it in messages.
  TPatcher(std::unique_ptr<File> Stream, const std::string& FileName, const PatchSource& patches,
           std::int64_t OffsetShift = 0);

  /// Loads the patch with key `Name`, checks it whole, then writes its
  /// records in patch order, in chunks of at most kChunkSize bytes.
  void ApplyPatch(const std::string& Name);

  /// Decides the open target's layout from its size or content
  /// (DecideLayout, with the patches of `keys`) and places every later
  /// record by it. Gives the layout.
  Layout UseLayoutOfTarget(std::span<const std::string> keys);

  /// Pushes what was written to the disk. Throws "Cannot write file
  /// <path>: <reason>" when the system could not store it.
  void CommitToDisk();

 private:
  void CheckFits(const std::vector<IpsRecord>& records, const std::string& Name) const;
  void WriteData(std::uint64_t Offset, std::size_t Count, const std::vector<std::uint8_t>& Data,
                 std::size_t Index);
  void WriteFill(std::uint64_t Offset, std::uint16_t Count, std::uint8_t Value);
  std::uint64_t Place(const IpsRecord& record) const;

  const PatchSource& FPatches;
  std::int64_t FOffsetShift;
  std::string FFileName;
  std::unique_ptr<File> FStream;
};

}  // namespace quillane
