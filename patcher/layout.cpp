#include "patcher/layout.h"

#include <algorithm>
#include <vector>

#include "patcher/patch_status.h"

namespace quillane {
namespace {

constexpr std::uint64_t kBankSize = 32 * 1024;

/// A file's first bytes read into memory.
class ReadBytes : public HeldBytes {
 public:
  ReadBytes(File& file, std::size_t size) : bytes_(size) { bytes_.resize(file.ReadAt(0, bytes_)); }
  std::span<const std::uint8_t> Bytes() const override { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

/// The bytes of the image that standing records writing more than one
/// byte value cover, each byte counted once, whichever patches the records
/// belong to and however much of them stands: an interrupted run leaves a
/// patch standing only partly, and may have overwritten a record of one
/// written earlier.
std::uint64_t Evidence(std::span<const std::uint8_t> image, const WrittenBytes& written) {
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;
  for (const PlacedRecord* record : StandingRecords(image, written)) {
    if (record->severalValues) covered.emplace_back(record->start, record->end);
  }
  std::sort(covered.begin(), covered.end());
  std::uint64_t bytes = 0;
  std::int64_t reached = 0;
  for (const auto& [start, end] : covered) {
    const std::int64_t from = std::max(start, reached);
    if (end > from) bytes += static_cast<std::uint64_t>(end - from);
    reached = std::max(reached, end);
  }
  return bytes;
}

}  // namespace

void CheckIsImage(const std::string& path, std::uint64_t size) {
  if (size < kMinImageSize) {
    throw Exception(path + " is not a ROM image (" + std::to_string(size) + " bytes)");
  }
}

std::int64_t OffsetShift(Layout layout) {
  return layout == Layout::NoCopierHeader ? -kCopierHeaderSize : 0;
}

const char* LayoutText(Layout layout) {
  return layout == Layout::NoCopierHeader ? "no copier header" : "copier header";
}

std::optional<Layout> LayoutBySize(std::uint64_t size) {
  if (size != 0 && size % kBankSize == 0) return Layout::NoCopierHeader;
  if (size % kBankSize == kCopierHeaderSize) return Layout::CopierHeader;
  return std::nullopt;
}

std::unique_ptr<HeldBytes> ReadPatchReach(File& image) {
  const std::uint64_t size = std::min(image.Size(), kPatchReach);
  if (std::unique_ptr<HeldBytes> mapped = image.MapStart(size)) return mapped;
  return std::make_unique<ReadBytes>(image, static_cast<std::size_t>(size));
}

Layout DecideLayout(std::span<const std::uint8_t> content, std::uint64_t size,
                    const PatchSet& set) {
  const bool headered =
      Evidence(content, set.Written(OffsetShift(Layout::CopierHeader))) >= kMinEvidenceBytes;
  const bool bare = Evidence(content, set.Written(OffsetShift(Layout::NoCopierHeader))) >=
                    kMinEvidenceBytes;
  if (headered != bare) return bare ? Layout::NoCopierHeader : Layout::CopierHeader;

  if (content.size() == size) {
    std::uint64_t data = size;
    while (data > 0 && content[static_cast<std::size_t>(data - 1)] == 0) --data;
    if (data < size) {
      if (std::optional<Layout> byData = LayoutBySize(data)) return *byData;
    }
  }
  return LayoutBySize(size).value_or(Layout::CopierHeader);
}

Layout DecideLayout(File& image, const PatchSet& set) {
  const std::uint64_t size = image.Size();
  return DecideLayout(ReadPatchReach(image)->Bytes(), size, set);
}

}  // namespace quillane
