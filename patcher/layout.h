// Whether an image begins with the 512-byte copier header that the built-in
// patches' offsets count. The patch run and the image check both ask here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patcher/patch_set.h"
#include "patcher/patch_status.h"
#include "platform/file.h"

namespace quillane {

enum class Layout { CopierHeader, NoCopierHeader };

inline constexpr std::int64_t kCopierHeaderSize = 512;

/// One bank: no image the built-in patches fit is smaller.
inline constexpr std::uint64_t kMinImageSize = 32 * 1024;

/// Refuses a file too small to be an image: throws "<path> is not a ROM
/// image (<size> bytes)" when `size` is below kMinImageSize.
void CheckIsImage(const std::string& path, std::uint64_t size);

/// The records standing at a layout (of any patch, whole or not) must
/// write at least this many bytes to count as evidence for it: one
/// matching byte proves nothing, sixteen can't match by chance. Records of
/// one repeated value (zeros above all) give no evidence: they stand by
/// chance in any stretch filled with that value.
inline constexpr std::uint64_t kMinEvidenceBytes = 16;

/// How far from a record's offset it is written: -512 without the header.
std::int64_t OffsetShift(Layout layout);

/// "copier header" or "no copier header".
const char* LayoutText(Layout layout);

/// What the size alone tells: a nonzero whole number of 32 KiB has no
/// header, 512 more than a whole number of 32 KiB has one; any other size
/// tells nothing.
std::optional<Layout> LayoutBySize(std::uint64_t size);

/// The image's first bytes, as far as patch records can reach (all of
/// an image smaller than kPatchReach), mapped where the file can be, else
/// read; fewer when the file shrinks while they are read.
std::unique_ptr<HeldBytes> ReadPatchReach(File& image);

/// The layout of an image from what it holds: the layout at which records
/// of the set (any of them, whole patches or not, as an interrupted run
/// leaves them) stand, writing at least kMinEvidenceBytes, wins, whatever
/// the size says, since a run cut short may leave the file at any size
/// between its old and new one. Only where no record tells, or records
/// tell both layouts, the size decides: first the size without the zeros
/// the file ends with (an image grown by a cut run whose written bytes
/// were lost ends in zeros from its old end on), when that is a size that
/// tells, then the size itself; else the image is taken to have its
/// header. `content` is the file's start (ReadPatchReach), `size` its
/// whole size.
Layout DecideLayout(std::span<const std::uint8_t> content, std::uint64_t size,
                    const PatchSet& set);

/// A layout decided, with the statuses of the set's patches in the image
/// at that layout, which the rule has read to decide it: what a run checks
/// next and tells the front end, without asking the image again.
struct LayoutFinding {
  Layout layout = Layout::CopierHeader;
  std::vector<PatchStatus> statuses;
};

/// DecideLayout, with the statuses at the layout decided.
LayoutFinding FindLayout(std::span<const std::uint8_t> content, std::uint64_t size,
                         const PatchSet& set);

/// The same for an open file, read up to kPatchReach.
Layout DecideLayout(File& image, const PatchSet& set);

}  // namespace quillane
