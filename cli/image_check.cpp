#include "cli/image_check.h"

#include <cstdio>
#include <ostream>

#include "patchset/patchset.h"
#include "ui/patch_run.h"

namespace quillane::cli {
namespace {

std::vector<std::uint8_t> ReadWhole(File& file) {
  std::vector<std::uint8_t> content(static_cast<std::size_t>(file.Size()));
  if (file.ReadAt(0, content) != content.size()) {
    throw Exception("Stream read error");  // The file shrank while it was read.
  }
  return content;
}

}  // namespace

std::string Sha1Text(const std::array<std::uint8_t, 20>& sha1) {
  std::string text;
  char pair[3];
  for (std::uint8_t byte : sha1) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

std::string Crc32Text(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

ImageReport CheckImage(const std::string& path, FileSystem& files, const PatchSource& patches,
                       const std::vector<std::string>& keys,
                       const std::vector<KnownImage>& known) {
  std::unique_ptr<File> file = files.OpenShared(path);
  CheckIsImage(path, file->Size());
  const std::vector<std::uint8_t> content = ReadWhole(*file);
  ImageReport report;
  report.file = path;
  report.size = content.size();
  report.layout = DecideLayout(*file, patches, keys);
  const std::size_t header = report.layout == Layout::CopierHeader
                                 ? std::min<std::size_t>(content.size(), kCopierHeaderSize)
                                 : 0;
  report.cartridge = DigestsOf(std::span(content).subspan(header));
  report.description = DescribeImage(known, Sha1Text(report.cartridge.sha1), report.size)
                           .value_or("unknown");
  std::vector<LoadedPatch> loaded;
  for (const std::string& key : keys) loaded.push_back(LoadChecked(patches, key));
  report.patches = PatchStatuses(content, OffsetShift(report.layout), loaded);
  return report;
}

std::string FormatReport(const ImageReport& report) {
  std::string text = "file: " + report.file + "\n";
  text += "size: " + std::to_string(report.size) + " bytes\n";
  text += std::string("layout: ") + LayoutText(report.layout) + "\n";
  text += "crc32: " + Crc32Text(report.cartridge.crc32) + "\n";
  text += "sha1: " + Sha1Text(report.cartridge.sha1) + "\n";
  text += "image: " + report.description + "\n";
  for (const PatchStatus& status : report.patches) {
    text += status.key + ": " + StatusText(status) + "\n";
  }
  return text;
}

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
