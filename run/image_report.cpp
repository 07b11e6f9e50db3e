/*
 * Examines one image without writing to it, and tells its format, layout, digests, patches and
 * identity. A check goes in three stages over one shared state: the constructor reads the image's
 * start and decides the layout, repeated steps hash the cartridge data, and the finish joins
 * digests and patch statuses into the report. The layout must come before the hashing, since it
 * decides where the cartridge data begins. The one-call check drives those same stages in a loop,
 * while a patch run enters by its own overload of the findings, with the bytes and statuses it
 * already has.
 */
#include "run/image_report.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "patcher/file_format.h"
#include "patcher/leftovers.h"
#include "patcher/patch_set.h"

namespace quillane {
namespace {

/// The format line of a file that is none of those a run refuses.
constexpr const char* kRomImageFormat = "ROM image";

/// How much of the image is read at once for the digests.
constexpr std::size_t kDigestBlock = 1 << 20;

/// The image's first bytes, as far as patch records can reach, all of them.
std::unique_ptr<HeldBytes> ReadWholeReach(File& file, std::uint64_t size) {
  std::unique_ptr<HeldBytes> start = ReadPatchReach(file);
  // An image shorter than kPatchReach is held whole, so the length expected is the smaller of the
  // two; a shorter result would have later steps judge the layout and patches on missing bytes.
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
  // `start` is kept as a view, not copied, so its bytes must outlive the hasher. Both positions
  // are capped at `size`, so the subtractions in Step can't wrap below zero.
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
    // With no header, 1,500,000 bytes held and a size of 2,000,000, the steps hash 1,048,576 and
    // 451,424 held bytes, then the last 500,000 through the file.
    if (at_ < held_) {
      const std::uint64_t piece = std::min<std::uint64_t>(held_ - at_, kDigestBlock);
      digests_.Update(start_.subspan(static_cast<std::size_t>(at_), static_cast<std::size_t>(piece)));
      at_ += piece;
    } else if (at_ < size_) {
      // Allocated at the first read past the held bytes, so an image held whole never needs the
      // buffer.
      if (block_.empty()) block_.resize(kDigestBlock);
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at_, block_.size()));
      const std::size_t got = file.ReadAt(at_, std::span(block_).first(want));
      // Without this a read of nothing would leave `at_` in place and the caller's loop would
      // never end; a short read is fine, as the next step goes on from where it stopped.
      if (got == 0) throw Exception("Stream read error");  // The file shrank while it was read.
      digests_.Update(std::span(block_).first(got));
      at_ += got;
    }
    return at_ >= size_;
  }

  // Counted from the image's start, a skipped header included, so it ends equal to the image's
  // size.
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
  // Eight digits and the closing zero; 0x1234 gives "00001234".
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
  return text;
}

ImageFindings FindImage(std::span<const PatchStatus> statuses,
                        const std::vector<KnownImage>& known, std::uint64_t size,
                        const std::function<Digests(DigestKinds)>& digests, Identify when) {
  ImageFindings findings;
  for (const PatchStatus& status : statuses) {
    if (status.Stands()) findings.standing.push_back(status.key);
    if (status.Stands() && !status.Whole()) findings.partly.push_back(status.key);
  }
  // Returns with the identity still Untold, before `digests` is called, so no hashing is spent on
  // it.
  if (known.empty() || (when == Identify::WhenNoPatchStands && !findings.NoPatchStands())) {
    return findings;
  }
  // The CRC-32 is passed as a function, so it is worked out only if the match asks for it.
  const QuickMatch quick =
      MatchImageQuickly(known, size, [&] { return digests(DigestKinds::Crc32Only).crc32; });
  findings.identity = ImageIdentity::Known;
  if (quick == QuickMatch::Known) return findings;
  // Worked out even when the quick match has already ruled the image out, because the findings of
  // an unknown image carry it.
  const std::string sha1 = Sha1Text(digests(DigestKinds::Sha1Only).sha1);
  if (quick == QuickMatch::NeedsSha1 && DescribeImage(known, sha1, size)) return findings;
  findings.identity = ImageIdentity::Unknown;
  findings.sha1 = sha1;
  return findings;
}

ImageFindings FindImage(const TImageRead& image, const std::vector<KnownImage>& known) {
  return FindImage(image.Statuses, known, image.Size,
                   [&](DigestKinds kinds) {
                     return CartridgeDigests(image.Image, image.Start, image.Size,
                                             image.ImageLayout, kinds);
                   },
                   Identify::WhenNoPatchStands);
}

struct ImageCheck::State {
  State(const std::vector<KnownImage>& known, std::unique_ptr<File> file)
      : known(known), file(std::move(file)) {}
  // A copy of the list, since Finish still needs it after the constructor's arguments may be gone.
  std::vector<KnownImage> known;
  std::unique_ptr<File> file;
  ImageReport report;
  std::optional<PatchSet> set;
  // Declared before the hasher, which views these bytes, so that it is destroyed after it.
  std::unique_ptr<HeldBytes> held;
  std::optional<CartridgeHasher> hasher;
  std::vector<PatchStatus> statuses;  ///< At the layout decided, as the rule found them.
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
  // A foreign format is only noted here and the check goes on, where a patch run refuses the file.
  s.report.format = format ? NotAnImageText(*format) : kRomImageFormat;
  s.report.leftovers = LeftoverCopies(files, {path, path + ".BAK"});
  LayoutFinding found = FindLayout(s.held->Bytes(), s.report.size, *s.set);
  s.report.layout = found.layout;
  s.statuses = std::move(found.statuses);
  s.hasher.emplace(s.held->Bytes(), s.report.size, s.report.layout, DigestKinds::Crc32AndSha1);
}

// Defined here, where State is complete, as the unique_ptr must be able to delete it.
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
  s.report.patches = s.statuses;
  // Both digests are already there, so the kind asked for is ignored and nothing is hashed again.
  s.report.findings = FindImage(s.report.patches, s.known, s.report.size,
                                [&](DigestKinds) { return s.report.cartridge; });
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

}  // namespace quillane
