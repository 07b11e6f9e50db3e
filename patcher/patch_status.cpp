#include "patcher/patch_status.h"

#include <algorithm>

namespace quillane {
namespace {

std::size_t Length(const IpsRecord& record) {
  return record.isRun ? record.count : record.size;
}

/// One record at its place in the image, numbered in the order a run writes it.
struct PlacedRecord {
  const LoadedPatch* patch;
  const IpsRecord* record;
  std::size_t patchIndex;
  std::int64_t start;
  std::int64_t end;

  std::uint8_t ByteAt(std::int64_t at) const {
    const std::size_t i = static_cast<std::size_t>(at - start);
    return record->isRun ? record->value : patch->data[record->dataIndex + i];
  }
  bool Covers(std::int64_t at) const { return at >= start && at < end; }
};

/// Whether a record writes a byte other than zero, and more than one byte value.
struct RecordValues {
  bool nonZero = false;
  bool several = false;
};

RecordValues ValuesOf(const PlacedRecord& placed) {
  RecordValues values;
  if (placed.end == placed.start) return values;  // A run of no bytes writes nothing.
  const std::uint8_t first = placed.ByteAt(placed.start);
  for (std::int64_t at = placed.start; at < placed.end; ++at) {
    const std::uint8_t byte = placed.ByteAt(at);
    values.nonZero |= byte != 0;
    values.several |= byte != first;
  }
  return values;
}

/// Every record of every patch, in the order of writing, and which of
/// them write after each other into the same bytes.
class WrittenImage {
 public:
  WrittenImage(std::span<const std::uint8_t> image, std::int64_t shift,
               std::span<const LoadedPatch> patches)
      : image_(image) {
    for (std::size_t p = 0; p < patches.size(); ++p) {
      for (const IpsRecord& record : patches[p].records) {
        const std::int64_t start = static_cast<std::int64_t>(record.offset) + shift;
        placed_.push_back(
            {&patches[p], &record, p, start, start + static_cast<std::int64_t>(Length(record))});
        longest_ = std::max<std::int64_t>(longest_, static_cast<std::int64_t>(Length(record)));
      }
    }
    byStart_.resize(placed_.size());
    for (std::size_t i = 0; i < byStart_.size(); ++i) byStart_[i] = i;
    std::stable_sort(byStart_.begin(), byStart_.end(), [&](std::size_t a, std::size_t b) {
      return placed_[a].start < placed_[b].start;
    });
  }

  const std::vector<PlacedRecord>& Records() const { return placed_; }

  /// Whether every byte of record `n` holds its own byte or that of a later writer.
  bool Stands(std::size_t n) const {
    const PlacedRecord& own = placed_[n];
    if (own.start < 0 || static_cast<std::uint64_t>(own.end) > image_.size()) return false;
    const std::vector<std::size_t> later = LaterOverlapping(n);
    for (std::int64_t at = own.start; at < own.end; ++at) {
      const std::uint8_t there = image_[static_cast<std::size_t>(at)];
      if (there == own.ByteAt(at)) continue;
      const bool excused = std::any_of(later.begin(), later.end(), [&](std::size_t l) {
        return placed_[l].Covers(at) && placed_[l].ByteAt(at) == there;
      });
      if (!excused) return false;
    }
    return true;
  }

 private:
  /// The records written after record `n` that share a byte with it.
  std::vector<std::size_t> LaterOverlapping(std::size_t n) const {
    const PlacedRecord& own = placed_[n];
    // Only a record starting less than the longest record's length before
    // `own` can reach into it.
    auto from =
        std::lower_bound(byStart_.begin(), byStart_.end(), own.start - longest_ + 1,
                         [&](std::size_t i, std::int64_t at) { return placed_[i].start < at; });
    std::vector<std::size_t> later;
    for (auto it = from; it != byStart_.end() && placed_[*it].start < own.end; ++it) {
      if (*it > n && placed_[*it].end > own.start) later.push_back(*it);
    }
    return later;
  }

  std::span<const std::uint8_t> image_;
  std::vector<PlacedRecord> placed_;
  std::vector<std::size_t> byStart_;
  std::int64_t longest_ = 0;
};

}  // namespace

std::string StatusText(const PatchStatus& status) {
  if (status.Whole()) return "applied";
  if (status.standingNonZero == 0) return "not applied";
  return "partly applied (" + std::to_string(status.standing) + " of " +
         std::to_string(status.records) + " records)";
}

LoadedPatch LoadChecked(const PatchSource& patches, const std::string& key) {
  LoadedPatch patch{key, patches.Load(key), {}};
  patch.records = ParseIps(patch.data, key);
  return patch;
}

std::vector<StandingRecord> StandingRecords(std::span<const std::uint8_t> image, std::int64_t shift,
                                            std::span<const LoadedPatch> patches) {
  const WrittenImage written(image, shift, patches);
  std::vector<StandingRecord> standing;
  for (std::size_t n = 0; n < written.Records().size(); ++n) {
    if (!written.Stands(n)) continue;
    const PlacedRecord& record = written.Records()[n];
    const RecordValues values = ValuesOf(record);
    standing.push_back({record.patchIndex, static_cast<std::uint64_t>(record.start),
                        static_cast<std::uint64_t>(record.end), values.nonZero, values.several});
  }
  return standing;
}

std::vector<PatchStatus> PatchStatuses(std::span<const std::uint8_t> image, std::int64_t shift,
                                       std::span<const LoadedPatch> patches) {
  std::vector<PatchStatus> statuses;
  for (const LoadedPatch& patch : patches) {
    statuses.push_back({patch.key, 0, patch.records.size(), 0, 0});
  }
  for (const StandingRecord& record : StandingRecords(image, shift, patches)) {
    PatchStatus& status = statuses[record.patch];
    ++status.standing;
    status.standingBytes += record.end - record.start;
    status.standingNonZero += record.nonZero;
  }
  return statuses;
}

}  // namespace quillane
