/*
 * Checks one image on the real file system against the built-in patches and known images, and
 * prints the report. The exit status tells whether a report could be made, not what it found: an
 * image that matches nothing known still gives 0 once its report is written.
 */
#include "cli/image_check.h"

#include <ostream>

#include "patchset/known_images.h"
#include "patchset/builtin_patches.h"
#include "run/image_report.h"
#include "run/patch_run.h"
#include "run/report_text.h"

namespace quillane::cli {

int RunCheck(const std::string& path, std::ostream& out, std::ostream& err) {
  if (!RealFileSystem().FileExists(path)) {
    err << kRomMissingText << std::endl;
    return 1;
  }
  try {
    const ImageReport report = CheckImage(path, RealFileSystem(), BuiltinPatches(),
                                          BuiltinPatchKeys(), BuiltinKnownImages());
    out << FormatReport(report) << std::flush;
    return 0;
  } catch (const std::exception& error) {
    err << error.what() << std::endl;
    return 1;
  }
}

}  // namespace quillane::cli
