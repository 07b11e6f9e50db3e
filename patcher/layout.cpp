#include "patcher/layout.h"

#include <algorithm>
#include <vector>

#include "patcher/patch_status.h"

namespace quillane {
namespace {

constexpr std::uint64_t kBankSize = 32 * 1024;

std::vector<LoadedPatch> PatchesThatLoad(const PatchSource& patches,
                                         std::span<const std::string> keys) {
  std::vector<LoadedPatch> usable;
  for (const std::string& key : keys) {
    try {
      usable.push_back(LoadChecked(patches, key));
    } catch (const Exception&) {
      // A patch that is missing or damaged says nothing about the image.
    }
  }
  return usable;
}

/// The bytes of the image that standing records writing more than one
/// byte value cover at `layout`, each byte counted once, whichever patches
/// the records belong to and however much of them stands: an interrupted
/// run leaves a patch standing only partly, and may have overwritten a
/// record of one written earlier.
std::uint64_t Evidence(std::span<const std::uint8_t> image, Layout layout,
                       std::span<const LoadedPatch> patches) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> covered;
  for (const StandingRecord& record : StandingRecords(image, OffsetShift(layout), patches)) {
    if (record.severalValues) covered.emplace_back(record.start, record.end);
  }
  std::sort(covered.begin(), covered.end());
  std::uint64_t bytes = 0, reached = 0;
  for (const auto& [start, end] : covered) {
    const std::uint64_t from = std::max(start, reached);
    if (end > from) bytes += end - from;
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

Layout DecideLayout(File& image, const PatchSource& patches, std::span<const std::string> keys) {
  const std::uint64_t size = image.Size();
  if (std::optional<Layout> bySize = LayoutBySize(size)) return *bySize;

  std::vector<std::uint8_t> content(static_cast<std::size_t>(std::min(size, kPatchReach)));
  content.resize(image.ReadAt(0, content));
  const std::vector<LoadedPatch> usable = PatchesThatLoad(patches, keys);
  const bool headered = Evidence(content, Layout::CopierHeader, usable) >= kMinEvidenceBytes;
  const bool bare = Evidence(content, Layout::NoCopierHeader, usable) >= kMinEvidenceBytes;
  return bare && !headered ? Layout::NoCopierHeader : Layout::CopierHeader;
}

}  // namespace quillane
