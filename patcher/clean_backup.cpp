#include "patcher/clean_backup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "patcher/layout.h"
#include "patcher/patch_status.h"
#include "patcher/written_bytes.h"

namespace quillane {
namespace {

constexpr std::size_t kCompareBlock = 64 * 1024;

/// True when no patch of the set stands in `file` at its own layout.
bool IsBeforeAnyPatch(File& file, const PatchSet& set) {
  const std::uint64_t size = file.Size();
  const std::unique_ptr<HeldBytes> held = ReadPatchReach(file);
  const std::span<const std::uint8_t> content = held->Bytes();
  return NoPatchStands(FindLayout(content, size, set).statuses);
}

/// The first index from `from` on, before `to`, where `a` and `b` differ;
/// `to` when they don't.
std::size_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                            std::size_t from, std::size_t to) {
  constexpr std::size_t kStride = 256;
  while (from + kStride <= to && std::memcmp(&a[from], &b[from], kStride) == 0) from += kStride;
  while (from < to && a[from] == b[from]) ++from;
  return from;
}

/// True when `image` is `backup` with at least one byte changed, every
/// changed byte holding what a record writes there. Past the backup's end
/// the image holds only such bytes, or the zeros a file grows with; or,
/// once a record has changed it inside the backup's size, anything up to
/// the furthest a record reaches: a run cut while growing the file (which
/// it does only once what it wrote inside is on the disk) may leave there
/// whatever the disk held before (old bytes of deleted files, on FAT above
/// all), and the same run again writes every byte of it.
bool ChangedOnlyByPatches(File& image, File& backup, const WrittenBytes& written) {
  const std::uint64_t old = backup.Size(), size = image.Size();
  if (size < old) return false;
  std::vector<std::uint8_t> now(kCompareBlock), before(kCompareBlock);
  bool changedInside = false, foreignPastEnd = false;
  for (std::uint64_t offset = 0; offset < size; offset += kCompareBlock) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCompareBlock, size - offset));
    const std::size_t oldCount =
        offset < old ? static_cast<std::size_t>(std::min<std::uint64_t>(count, old - offset)) : 0;
    if (image.ReadAt(offset, std::span(now).first(count)) != count ||
        backup.ReadAt(offset, std::span(before).first(oldCount)) != oldCount) {
      return false;
    }
    for (std::size_t i = FirstDifference(now, before, 0, oldCount); i < oldCount;
         i = FirstDifference(now, before, i + 1, oldCount)) {
      if (!written.Writes(offset + i, now[i])) return false;
      changedInside = true;
    }
    for (std::size_t i = oldCount; i < count && !foreignPastEnd; ++i) {
      foreignPastEnd = now[i] != 0 && !written.Writes(offset + i, now[i]);
    }
  }
  if (foreignPastEnd) return changedInside && size <= written.End();
  return changedInside || size > old;
}

}  // namespace

bool BackupIsUnpatchedOriginal(FileSystem& files, File& image, Layout layout,
                               const std::string& backupPath, const PatchSet& set) {
  if (!set.Complete() || !files.FileExists(backupPath)) return false;
  // One that can't be opened or read may be the only clean copy: the run
  // ends with the reason rather than replace it.
  std::unique_ptr<File> backup = files.OpenToRead(backupPath);
  if (backup->Size() < kMinImageSize || !IsBeforeAnyPatch(*backup, set)) return false;
  return ChangedOnlyByPatches(image, *backup, set.Written(OffsetShift(layout)));
}

}  // namespace quillane
