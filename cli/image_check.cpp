#include "cli/image_check.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>

#include "cli/quoted_name.h"
#include "patcher/file_format.h"
#include "patcher/leftovers.h"
#include "patchset/patchset.h"
#include "run/patch_run.h"

namespace quillane::cli {
namespace {

/// The format line of a file that is none of those a run refuses.
constexpr const char* kRomImageFormat = "ROM image";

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

namespace {

/// The cartridge digests a block at a time: the part of the image already
/// held first, then the rest read through the file.
class CartridgeHasher {
 public:
  CartridgeHasher(std::span<const std::uint8_t> start, std::uint64_t size, Layout layout,
                  DigestKinds kinds)
      : digests_(kinds), start_(start), size_(size) {
    const std::uint64_t header = layout == Layout::CopierHeader ? kCopierHeaderSize : 0;
    held_ = std::min<std::uint64_t>(start.size(), size);
    at_ = std::min(header, size);
  }

  /// Hashes the next block, of the bytes held or read through `file`; true
  /// once all is hashed.
  bool Step(File& file) {
    if (at_ < held_) {
      const std::uint64_t piece = std::min<std::uint64_t>(held_ - at_, kDigestBlock);
      digests_.Update(start_.subspan(static_cast<std::size_t>(at_), static_cast<std::size_t>(piece)));
      at_ += piece;
    } else if (at_ < size_) {
      if (block_.empty()) block_.resize(kDigestBlock);
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at_, block_.size()));
      const std::size_t got = file.ReadAt(at_, std::span(block_).first(want));
      if (got == 0) throw Exception("Stream read error");  // The file shrank while it was read.
      digests_.Update(std::span(block_).first(got));
      at_ += got;
    }
    return at_ >= size_;
  }

  std::uint64_t At() const { return at_; }
  Digests Finish() { return digests_.Finish(); }

 private:
  DigestStream digests_;
  std::span<const std::uint8_t> start_;
  std::uint64_t held_;
  std::uint64_t size_;
  std::uint64_t at_;
  std::vector<std::uint8_t> block_;
};

}  // namespace

Digests CartridgeDigests(File& file, std::span<const std::uint8_t> start, std::uint64_t size,
                         Layout layout, DigestKinds kinds) {
  CartridgeHasher hasher(start, size, layout, kinds);
  while (!hasher.Step(file)) {
  }
  return hasher.Finish();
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

struct ImageCheck::State {
  State(const std::vector<KnownImage>& known, std::unique_ptr<File> file)
      : known(known), file(std::move(file)) {}
  std::vector<KnownImage> known;
  std::unique_ptr<File> file;
  ImageReport report;
  std::optional<PatchSet> set;
  std::unique_ptr<HeldBytes> held;
  std::optional<CartridgeHasher> hasher;
};

ImageCheck::ImageCheck(const std::string& path, FileSystem& files, const PatchSource& patches,
                       const std::vector<std::string>& keys,
                       const std::vector<KnownImage>& known)
    : state_(std::make_unique<State>(known, files.OpenShared(path))) {
  State& s = *state_;
  s.report.file = path;
  s.report.size = s.file->Size();
  CheckIsImage(path, s.report.size);
  s.set.emplace(patches, keys);
  s.held = ReadWholeReach(*s.file, s.report.size);
  const std::optional<FileFormat> format = FormatOf(s.held->Bytes());
  s.report.format = format ? NotAnImageText(*format) : kRomImageFormat;
  s.report.leftovers = LeftoverCopies(files, {path, path + ".BAK"});
  s.report.layout = DecideLayout(s.held->Bytes(), s.report.size, *s.set);
  s.hasher.emplace(s.held->Bytes(), s.report.size, s.report.layout, DigestKinds::Crc32AndSha1);
}

ImageCheck::~ImageCheck() = default;

bool ImageCheck::Step() { return state_->hasher->Step(*state_->file); }
std::uint64_t ImageCheck::Done() const { return state_->hasher->At(); }
std::uint64_t ImageCheck::Total() const { return state_->report.size; }

ImageReport ImageCheck::Finish() {
  State& s = *state_;
  s.report.cartridge = s.hasher->Finish();
  s.report.description = DescribeImage(s.known, Sha1Text(s.report.cartridge.sha1), s.report.size)
                             .value_or("unknown");
  s.set->RequireComplete();
  s.report.patches = PatchStatuses(s.held->Bytes(), WrittenBytes(*s.set, OffsetShift(s.report.layout)));
  return s.report;
}

ImageReport CheckImage(const std::string& path, FileSystem& files, const PatchSource& patches,
                       const std::vector<std::string>& keys,
                       const std::vector<KnownImage>& known) {
  ImageCheck check(path, files, patches, keys, known);
  while (!check.Step()) {
  }
  return check.Finish();
}

std::string FormatReport(const ImageReport& report) {
  std::string text = "file: " + QuotedName(report.file) + "\n";
  text += "size: " + std::to_string(report.size) + " bytes\n";
  text += "format: " + report.format + "\n";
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
