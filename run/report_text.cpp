/*
 * Builds the report by appending one line per value in a fixed order, with helpers turning the
 * layout, checksums and patch statuses into text.
 */
#include "run/report_text.h"

#include "run/quoted_name.h"

namespace quillane {

std::string FormatReport(const ImageReport& report) {
  std::string text = "file: " + QuotedName(report.file) + "\n";
  text += "size: " + std::to_string(report.size) + " bytes\n";
  text += "format: " + report.format + "\n";
  text += std::string("layout: ") + LayoutText(report.layout) + "\n";
  text += "crc32: " + Crc32Text(report.cartridge.crc32) + "\n";
  text += "sha1: " + Sha1Text(report.cartridge.sha1) + "\n";
  text += "image: " + report.description + "\n";
  // Patches and leftovers keep the order of their lists, and an empty list adds no line.
  for (const PatchStatus& status : report.patches) {
    text += status.key + ": " + StatusText(status) + "\n";
  }
  for (const std::string& leftover : report.leftovers) text += "leftover: " + leftover + "\n";
  return text;
}

}  // namespace quillane
