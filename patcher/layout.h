// Whether an image begins with the 512-byte copier header that the built-in
// patches' offsets count. The patch run and the image check both ask here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "patcher/patch_source.h"
#include "platform/platform.h"

namespace quillane {

enum class Layout { CopierHeader, NoCopierHeader };

inline constexpr std::int64_t kCopierHeaderSize = 512;

/// Past this no IPS record can write (the largest offset and the longest
/// record), so this much of an image's start is all that patches can reach.
inline constexpr std::uint64_t kPatchReach = 0xFFFFFF + 0xFFFF + 1;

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

/// The layout of `image`: by its size where that tells, else by its
/// content: the layout at which records of the patches of `keys` (in the
/// order a run applies them) already stand, writing at least
/// kMinEvidenceBytes, wins, even when no patch stands whole (as after an
/// interrupted run); with no such evidence, or evidence for both, the
/// image is taken to have its header. Patches that can't be loaded give no
/// evidence.
Layout DecideLayout(File& image, const PatchSource& patches, std::span<const std::string> keys);

}  // namespace quillane
