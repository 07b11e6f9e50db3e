#include "cli/image_note.h"

#include <algorithm>

#include "cli/image_check.h"
#include "cli/quoted_name.h"
#include "patcher/patch_status.h"

namespace quillane::cli {

std::optional<std::string> UnknownImageNote(const TImageRead& image,
                                            const std::vector<KnownImage>& known) {
  if (known.empty() || !image.Set.Complete()) return std::nullopt;
  const std::vector<PatchStatus> statuses =
      PatchStatuses(image.Start, image.Set.Written(OffsetShift(image.ImageLayout)));
  if (std::any_of(statuses.begin(), statuses.end(),
                  [](const PatchStatus& s) { return StatusText(s) != "not applied"; })) {
    return std::nullopt;
  }
  try {
    const auto digest = [&](DigestKinds kinds) {
      return CartridgeDigests(image.Image, image.Start, image.Size, image.ImageLayout, kinds);
    };
    // A listed size and CRC-32 tell a known image; the SHA-1 is paid only
    // where the note names it, or where the list gives no CRC-32.
    const QuickMatch quick =
        MatchImageQuickly(known, image.Size, [&] { return digest(DigestKinds::Crc32Only).crc32; });
    if (quick == QuickMatch::Known) return std::nullopt;
    const std::string sha1 = Sha1Text(digest(DigestKinds::Sha1Only).sha1);
    if (quick == QuickMatch::NeedsSha1 && DescribeImage(known, sha1, image.Size)) {
      return std::nullopt;
    }
    return "note: " + QuotedName(image.Path) + " is not an image these patches are made for (SHA-1 " + sha1 +
           "); 'quillane-cli --check' tells more";
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillane::cli
