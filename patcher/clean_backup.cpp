#include "patcher/clean_backup.h"

#include <algorithm>
#include <vector>

#include "patcher/layout.h"
#include "patcher/patch_status.h"

namespace quillane {
namespace {

/// Past this no IPS record can write, whatever the layout.
constexpr std::uint64_t kReach = 0xFFFFFF + 0xFFFF + 1 + kCopierHeaderSize;
constexpr std::size_t kCompareBlock = 64 * 1024;

/// The stretches of the file some record writes, sorted and joined.
class WrittenStretches {
 public:
  WrittenStretches(std::span<const LoadedPatch> patches, std::int64_t shift) {
    for (const LoadedPatch& patch : patches) {
      for (const IpsRecord& record : patch.records) {
        const std::int64_t begin = static_cast<std::int64_t>(record.offset) + shift;
        const std::uint64_t length = record.isRun ? record.count : record.size;
        if (begin >= 0 && length > 0) stretches_.push_back({std::uint64_t(begin), begin + length});
      }
    }
    std::sort(stretches_.begin(), stretches_.end());
  }

  /// True when some record writes the byte at `offset`. Asked in rising order.
  bool Covers(std::uint64_t offset) {
    while (next_ < stretches_.size() && stretches_[next_].second <= offset) ++next_;
    for (std::size_t i = next_; i < stretches_.size() && stretches_[i].first <= offset; ++i) {
      if (offset < stretches_[i].second) return true;
    }
    return false;
  }

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches_;
  std::size_t next_ = 0;
};

std::vector<LoadedPatch> LoadAll(const PatchSource& patches, std::span<const std::string> keys) {
  std::vector<LoadedPatch> loaded;
  for (const std::string& key : keys) loaded.push_back(LoadChecked(patches, key));
  return loaded;
}

/// True when every patch of `patches` reads "not applied" in `file` at its own layout.
bool NoPatchStands(File& file, const PatchSource& source, std::span<const std::string> keys,
                   std::span<const LoadedPatch> patches) {
  const Layout layout = DecideLayout(file, source, keys);
  std::vector<std::uint8_t> content(static_cast<std::size_t>(std::min(file.Size(), kReach)));
  content.resize(file.ReadAt(0, content));
  for (const PatchStatus& status : PatchStatuses(content, OffsetShift(layout), patches)) {
    if (status.Whole() || status.standingNonZero > 0) return false;
  }
  return true;
}

/// True when `image` is `backup` with at least one byte changed, every
/// change at a byte some record writes; past the backup's end the image
/// holds only such bytes, or the zeros a file grows with.
bool ChangedOnlyByPatches(File& image, File& backup, WrittenStretches written) {
  const std::uint64_t old = backup.Size(), size = image.Size();
  if (size < old) return false;
  std::vector<std::uint8_t> now(kCompareBlock), before(kCompareBlock);
  bool changed = false;
  for (std::uint64_t offset = 0; offset < size; offset += kCompareBlock) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kCompareBlock, size - offset));
    if (image.ReadAt(offset, std::span(now).first(count)) != count) return false;
    const std::size_t old_count =
        offset < old ? static_cast<std::size_t>(std::min<std::uint64_t>(count, old - offset)) : 0;
    if (backup.ReadAt(offset, std::span(before).first(old_count)) != old_count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      const bool grown = i >= old_count;
      if (!grown && now[i] == before[i]) continue;
      if (written.Covers(offset + i)) {
        changed = changed || !grown;
        continue;
      }
      if (!grown || now[i] != 0) return false;
    }
  }
  return changed || size > old;
}

}  // namespace

bool BackupIsCleanerThan(FileSystem& files, File& image, const std::string& backupPath,
                         const PatchSource& patches, std::span<const std::string> keys) {
  if (!files.FileExists(backupPath)) return false;
  try {
    const std::vector<LoadedPatch> loaded = LoadAll(patches, keys);
    std::unique_ptr<File> backup = files.OpenShared(backupPath);
    if (backup->Size() < kMinImageSize || !NoPatchStands(*backup, patches, keys, loaded)) {
      return false;
    }
    const Layout layout = DecideLayout(image, patches, keys);
    return ChangedOnlyByPatches(image, *backup, WrittenStretches(loaded, OffsetShift(layout)));
  } catch (const Exception&) {
    return false;  // Unreadable, or patches that can't be judged: back up as usual.
  }
}

}  // namespace quillane
