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
  std::string sha1;
  try {
    sha1 = Sha1Text(CartridgeDigests(image.Image, image.Start, image.Size, image.ImageLayout,
                                     DigestKinds::Sha1Only)
                        .sha1);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (DescribeImage(known, sha1, image.Size)) return std::nullopt;
  return "note: " + QuotedName(image.Path) + " is not an image these patches are made for (SHA-1 " +
         sha1 + "); 'quillane-cli --check' tells more";
}

}  // namespace quillane::cli
