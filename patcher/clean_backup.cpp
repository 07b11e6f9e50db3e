#include "patcher/clean_backup.h"

#include <algorithm>
#include <cstring>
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
    Join();
  }

  /// Where the stretch that holds the byte at `offset` ends, or 0 when no
  /// record writes that byte. Asked in rising order.
  std::uint64_t EndOfStretchAt(std::uint64_t offset) {
    while (next_ < stretches_.size() && stretches_[next_].second <= offset) ++next_;
    if (next_ < stretches_.size() && stretches_[next_].first <= offset) {
      return stretches_[next_].second;
    }
    return 0;
  }

 private:
  /// Makes the sorted stretches disjoint, joining those that overlap or touch.
  void Join() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> joined;
    for (const auto& stretch : stretches_) {
      if (!joined.empty() && stretch.first <= joined.back().second) {
        joined.back().second = std::max(joined.back().second, stretch.second);
      } else {
        joined.push_back(stretch);
      }
    }
    stretches_ = std::move(joined);
  }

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
/// change at a byte some record writes; past the backup's end the image
/// holds only such bytes, or the zeros a file grows with.
bool ChangedOnlyByPatches(File& image, File& backup, WrittenStretches written) {
  const std::uint64_t old = backup.Size(), size = image.Size();
  if (size < old) return false;
  std::vector<std::uint8_t> now(kCompareBlock), before(kCompareBlock);
  bool changed = size > old;
  std::uint64_t skipTo = 0;  // Bytes before this are written by a record.
  for (std::uint64_t offset = 0; offset < size; offset += kCompareBlock) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCompareBlock, size - offset));
    const std::size_t oldCount =
        offset < old ? static_cast<std::size_t>(std::min<std::uint64_t>(count, old - offset)) : 0;
    if (image.ReadAt(offset, std::span(now).first(count)) != count ||
        backup.ReadAt(offset, std::span(before).first(oldCount)) != oldCount) {
      return false;
    }
    // Old bytes: a change must lie where a record writes.
    std::size_t i = 0;
    while (i < oldCount) {
      if (offset + i < skipTo) {
        i = static_cast<std::size_t>(std::min<std::uint64_t>(skipTo - offset, oldCount));
        continue;
      }
      i = FirstDifference(now, before, i, oldCount);
      if (i == oldCount) break;
      skipTo = written.EndOfStretchAt(offset + i);
      if (skipTo == 0) return false;
      changed = true;
    }
    // Grown bytes: written by a record, or zeros.
    for (i = oldCount; i < count; ++i) {
      if (offset + i < skipTo) {
        i = static_cast<std::size_t>(std::min<std::uint64_t>(skipTo - offset, count)) - 1;
      } else if (now[i] != 0) {
        skipTo = written.EndOfStretchAt(offset + i);
        if (skipTo == 0) return false;
      }
    }
  }
  return changed;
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
