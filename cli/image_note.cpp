/*
 * Decides whether an image deserves a warning before patching, and words it with the image's
 * SHA-1.
 */
#include "cli/image_note.h"

#include "run/image_report.h"
#include "run/quoted_name.h"

namespace quillane::cli {

std::optional<std::string> UnknownImageNote(const TImageRead& image,
                                            const std::vector<KnownImage>& known) {
  // Tested first, so that without known images or a complete set nothing is looked up.
  if (known.empty() || !image.Set.Complete()) return std::nullopt;
  try {
    const ImageFindings findings = FindImage(image, known);
    if (findings.identity != ImageIdentity::Unknown) return std::nullopt;
    return "note: " + QuotedName(image.Path) +
           " is not an image these patches are made for (SHA-1 " + findings.sha1 +
           "); 'quillane-cli --check' tells more";
  } catch (const std::exception&) {
    // A failed lookup counts as no note, so the exception doesn't end the run from here.
    return std::nullopt;
  }
}

}  // namespace quillane::cli
