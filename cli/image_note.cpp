#include "cli/image_note.h"

#include <algorithm>

#include "cli/image_check.h"

namespace quillane::cli {

std::optional<std::string> UnknownImageNote(const std::string& rom, FileSystem& files,
                                            const PatchSource& patches,
                                            const std::vector<std::string>& keys,
                                            const std::vector<KnownImage>& known) {
  if (known.empty() || !files.FileExists(rom)) return std::nullopt;
  ImageReport report;
  try {
    report = CheckImage(rom, files, patches, keys, known);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string sha1 = Sha1Text(report.cartridge.sha1);
  const bool clean = std::all_of(report.patches.begin(), report.patches.end(),
                                 [](const PatchStatus& s) { return StatusText(s) == "not applied"; });
  if (DescribeImage(known, sha1, report.size) || !clean) return std::nullopt;
  return "note: " + rom + " is not an image these patches are made for (SHA-1 " + sha1 +
         "); 'quillane-cli --check' tells more";
}

}  // namespace quillane::cli
