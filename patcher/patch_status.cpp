#include "patcher/patch_status.h"

#include <algorithm>
#include <optional>

namespace quillane {
namespace {

std::size_t Length(const IpsRecord& record) {
  return record.isRun ? record.count : record.size;
}

std::uint8_t ByteOf(const LoadedPatch& patch, const IpsRecord& record, std::size_t i) {
  return record.isRun ? record.value : patch.data[record.dataIndex + i];
}

/// The byte that `patch` writes at image position `at`, if it writes one there.
std::optional<std::uint8_t> WrittenAt(const LoadedPatch& patch, std::int64_t shift,
                                      std::int64_t at) {
  for (const IpsRecord& record : patch.records) {
    const std::int64_t start = static_cast<std::int64_t>(record.offset) + shift;
    if (at >= start && at < start + static_cast<std::int64_t>(Length(record))) {
      return ByteOf(patch, record, static_cast<std::size_t>(at - start));
    }
  }
  return std::nullopt;
}

/// Compares records with an image, excusing the bytes that later patches write.
class RecordMatcher {
 public:
  RecordMatcher(std::span<const std::uint8_t> image, std::int64_t shift,
                std::span<const LoadedPatch> later)
      : image_(image), shift_(shift), later_(later) {}

  bool Stands(const LoadedPatch& patch, const IpsRecord& record) const {
    const std::int64_t start = static_cast<std::int64_t>(record.offset) + shift_;
    const std::size_t length = Length(record);
    if (start < 0 || static_cast<std::uint64_t>(start) + length > image_.size()) return false;
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint8_t there = image_[static_cast<std::size_t>(start) + i];
      if (there != ByteOf(patch, record, i) && !LaterWrote(start + static_cast<std::int64_t>(i), there))
        return false;
    }
    return true;
  }

 private:
  bool LaterWrote(std::int64_t at, std::uint8_t there) const {
    return std::any_of(later_.begin(), later_.end(), [&](const LoadedPatch& patch) {
      return WrittenAt(patch, shift_, at) == there;
    });
  }

  std::span<const std::uint8_t> image_;
  std::int64_t shift_;
  std::span<const LoadedPatch> later_;
};

}  // namespace

std::string StatusText(const PatchStatus& status) {
  if (status.Whole()) return "applied";
  if (status.standing == 0) return "not applied";
  return "partly applied (" + std::to_string(status.standing) + " of " +
         std::to_string(status.records) + " records)";
}

LoadedPatch LoadChecked(const PatchSource& patches, const std::string& key) {
  LoadedPatch patch{key, patches.Load(key), {}};
  patch.records = ParseIps(patch.data, key);
  return patch;
}

std::vector<PatchStatus> PatchStatuses(std::span<const std::uint8_t> image, std::int64_t shift,
                                       std::span<const LoadedPatch> patches) {
  std::vector<PatchStatus> statuses;
  for (std::size_t p = 0; p < patches.size(); ++p) {
    const RecordMatcher matcher(image, shift, patches.subspan(p + 1));
    PatchStatus status{patches[p].key, 0, patches[p].records.size(), 0};
    for (const IpsRecord& record : patches[p].records) {
      if (!matcher.Stands(patches[p], record)) continue;
      ++status.standing;
      status.standingBytes += Length(record);
    }
    statuses.push_back(std::move(status));
  }
  return statuses;
}

}  // namespace quillane
