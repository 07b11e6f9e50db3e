/*
 * Finds which placed records already stand in an image and sums them up by patch.
 * StandingRecordNumbers does the comparing through WrittenBytes::Stands, and the statuses are
 * counted from its numbers without another look at the image. Those numbers index Records(), so
 * they must come from the same records, moved or not.
 */
#include "patcher/patch_status.h"

#include <algorithm>

namespace quillane {

// An empty list gives true.
bool NoPatchStands(std::span<const PatchStatus> statuses) {
  return std::none_of(statuses.begin(), statuses.end(),
                      [](const PatchStatus& status) { return status.Stands(); });
}

std::string StatusText(const PatchStatus& status) {
  // Whole comes first because Stands is true for a whole patch too. With 2 of 5 records standing,
  // both zeros, the text is "not applied"; a third that writes another value makes it "partly
  // applied (3 of 5 records)".
  if (status.Whole()) return "applied";
  if (!status.Stands()) return "not applied";
  return "partly applied (" + std::to_string(status.standing) + " of " +
         std::to_string(status.records) + " records)";
}

std::vector<std::size_t> StandingRecordNumbers(std::span<const std::uint8_t> image,
                                               const WrittenBytes& written,
                                               std::int64_t movedBy) {
  std::vector<std::size_t> standing;
  for (std::size_t n = 0; n < written.Records().size(); ++n) {
    if (written.Stands(n, image, movedBy)) standing.push_back(n);
  }
  return standing;
}

std::vector<const PlacedRecord*> StandingRecords(std::span<const std::uint8_t> image,
                                                 const WrittenBytes& written) {
  std::vector<const PlacedRecord*> standing;
  for (const std::size_t n : StandingRecordNumbers(image, written)) {
    // The pointers lead to records held by `written`, which must outlive the result.
    standing.push_back(&written.Records()[n]);
  }
  return standing;
}

std::vector<PatchStatus> PatchStatuses(std::span<const std::uint8_t> image,
                                       const WrittenBytes& written) {
  return PatchStatuses(written, StandingRecordNumbers(image, written));
}

std::vector<PatchStatus> PatchStatuses(const WrittenBytes& written,
                                       std::span<const std::size_t> standing) {
  std::vector<PatchStatus> statuses;
  statuses.reserve(written.Set().Parsed().size());
  // One status for each parsed patch, in the same order, so that record.patch can index the list
  // below.
  for (const ParsedPatch& patch : written.Set().Parsed()) {
    statuses.push_back({patch.key, 0, patch.records.size(), 0, 0});
  }
  for (const std::size_t n : standing) {
    const PlacedRecord& record = written.Records()[n];
    PatchStatus& status = statuses[record.patch];
    ++status.standing;
    status.standingBytes += static_cast<std::uint64_t>(record.end - record.start);
    status.standingNonZero += record.nonZero;
  }
  return statuses;
}

}  // namespace quillane
