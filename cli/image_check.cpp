#include "cli/image_check.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "patcher/leftovers.h"
#include "patchset/patchset.h"
#include "ui/patch_run.h"

namespace quillane::cli {
namespace {

/// How much of the image is read at once for the digests.
constexpr std::size_t kDigestBlock = 1 << 20;

/// The image's first bytes, as far as patch records can reach, all of them.
std::unique_ptr<HeldBytes> ReadWholeReach(File& file, std::uint64_t size) {
  std::unique_ptr<HeldBytes> start = ReadPatchReach(file);
  if (start->Bytes().size() != std::min(size, kPatchReach)) {
    throw Exception("Stream read error");  // The file shrank while it was read.
  }
  return start;
}

}  // namespace

Digests CartridgeDigests(File& file, std::span<const std::uint8_t> start, std::uint64_t size,
                         Layout layout, DigestKinds kinds) {
  DigestStream digests(kinds);
  const std::uint64_t header = layout == Layout::CopierHeader ? kCopierHeaderSize : 0;
  const std::uint64_t held = std::min<std::uint64_t>(start.size(), size);
  std::uint64_t at = std::min(header, size);
  if (at < held) {
    digests.Update(start.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(held - at)));
    at = held;
  }
  std::vector<std::uint8_t> block(at < size ? kDigestBlock : 0);
  while (at < size) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - at, block.size()));
    const std::size_t got = file.ReadAt(at, std::span(block).first(want));
    if (got == 0) throw Exception("Stream read error");  // The file shrank while it was read.
    digests.Update(std::span(block).first(got));
    at += got;
  }
  return digests.Finish();
}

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
  ImageReport report;
  report.file = path;
  report.size = file->Size();
  CheckIsImage(path, report.size);
  const PatchSet set(patches, keys);
  const std::unique_ptr<HeldBytes> held = ReadWholeReach(*file, report.size);
  const std::span<const std::uint8_t> start = held->Bytes();
  report.layout = DecideLayout(start, report.size, set);
  report.cartridge = CartridgeDigests(*file, start, report.size, report.layout);
  report.description = DescribeImage(known, Sha1Text(report.cartridge.sha1), report.size)
                           .value_or("unknown");
  set.RequireComplete();
  report.patches = PatchStatuses(start, WrittenBytes(set, OffsetShift(report.layout)));
  report.leftovers = LeftoverCopies(files, {path, path + ".BAK"});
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
  for (const std::string& leftover : report.leftovers) text += "leftover: " + leftover + "\n";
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
