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
/// written earlier. `standing` numbers records of `written`; moved, they
/// would cover as many bytes.
std::uint64_t Evidence(const WrittenBytes& written, std::span<const std::size_t> standing) {
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;
  for (const std::size_t n : standing) {
    const PlacedRecord& record = written.Records()[n];
    if (record.severalValues) covered.emplace_back(record.start, record.end);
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

namespace {

/// The layout by size alone, for an image whose records tell none.
Layout LayoutByContentSize(std::span<const std::uint8_t> content, std::uint64_t size) {
  if (content.size() == size) {
    std::uint64_t data = size;
    while (data > 0 && content[static_cast<std::size_t>(data - 1)] == 0) --data;
    if (data < size) {
      if (std::optional<Layout> byData = LayoutBySize(data)) return *byData;
    }
  }
  return LayoutBySize(size).value_or(Layout::CopierHeader);
}

}  // namespace

LayoutFinding FindLayout(std::span<const std::uint8_t> content, std::uint64_t size,
                         const PatchSet& set) {
  // Both layouts are asked of the records placed once, with the header;
  // each layout's standing records are asked once, as the evidence and
  // then the statuses at the layout decided. The records placed without
  // the header are made only for an image decided to have none.
  const WrittenBytes& placed = set.Written(OffsetShift(Layout::CopierHeader));
  const std::int64_t bareShift = OffsetShift(Layout::NoCopierHeader);
  const std::vector<std::size_t> headeredStanding = StandingRecordNumbers(content, placed);
  const std::vector<std::size_t> bareStanding = StandingRecordNumbers(content, placed, bareShift);
  const bool headered = Evidence(placed, headeredStanding) >= kMinEvidenceBytes;
  const bool bare = Evidence(placed, bareStanding) >= kMinEvidenceBytes;
  const Layout layout = headered != bare ? (bare ? Layout::NoCopierHeader : Layout::CopierHeader)
                                         : LayoutByContentSize(content, size);
  if (layout == Layout::NoCopierHeader) {
    return {layout, PatchStatuses(set.Written(bareShift), bareStanding)};
  }
  return {layout, PatchStatuses(placed, headeredStanding)};
}

Layout DecideLayout(std::span<const std::uint8_t> content, std::uint64_t size,
                    const PatchSet& set) {
  return FindLayout(content, size, set).layout;
}

Layout DecideLayout(File& image, const PatchSet& set) {
  const std::uint64_t size = image.Size();
  return DecideLayout(ReadPatchReach(image)->Bytes(), size, set);
}

}  // namespace quillane
