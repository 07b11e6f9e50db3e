// The report of an image as text: `name: value` lines, the same on the
// command line and on the browser page.
#pragma once

#include <string>

#include "run/image_report.h"

namespace quillane {

/// The report as `name: value` lines: file, size, format, layout, crc32,
/// sha1, image, then one line per patch, then a "leftover" line for each
/// temporary copy found. The file's name is quoted when it holds a control
/// character, so that it stays on its line.
std::string FormatReport(const ImageReport& report);

}  // namespace quillane
