// What an image is and which patches it holds, read without changing
// anything: the report of `quillane-cli --check` and of the browser page,
// and the findings their notes print.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "patcher/layout.h"
#include "patcher/patch_source.h"
#include "patcher/patch_status.h"
#include "patchset/known_images.h"
#include "platform/digest.h"
#include "platform/file.h"
#include "run/patch_run.h"

namespace quillane {

/// Whether an image is one the patch set is made for.
enum class ImageIdentity {
  Known,    ///< One of the images listed.
  Unknown,  ///< None of them.
  Untold,   ///< No list is built in, or the image was not asked about.
};

/// What is found of an image, as data for a front end to tell in its words.
struct ImageFindings {
  ImageIdentity identity = ImageIdentity::Untold;
  std::string sha1;  ///< Of its cartridge data, when it is Unknown.
  /// The patches that stand in it, wholly or in part, in the set's order.
  std::vector<std::string> standing;
  std::vector<std::string> partly;  ///< Those of them that stand only in part.
  /// No patch of the set stands in the image yet, wholly or in part.
  bool NoPatchStands() const { return standing.empty(); }
};

/// When an image's identity is worth its digests.
enum class Identify { Always, WhenNoPatchStands };

/// The findings of an image of `size` bytes in which the set's patches
/// stand as `statuses` say. Its identity is told from `known` (Untold when
/// it lists nothing, or, with WhenNoPatchStands, when a patch stands): a
/// listed size and CRC-32 tell a known image, and the SHA-1 is asked for
/// only where the list gives no CRC-32 for the size or the image is none
/// of them. `digests` gives the cartridge's digests of the kinds asked.
ImageFindings FindImage(std::span<const PatchStatus> statuses,
                        const std::vector<KnownImage>& known, std::uint64_t size,
                        const std::function<Digests(DigestKinds)>& digests,
                        Identify when = Identify::Always);

/// The findings of the image a run has read, for the run's set, whose
/// patches must all have been read (PatchSet::Complete): only an image in
/// which no patch stands is identified, and only one larger than the
/// patches reach is read further, through the run's handle. Throws the
/// errors of reading it.
ImageFindings FindImage(const TImageRead& image, const std::vector<KnownImage>& known);

/// What a check finds out about one image.
struct ImageReport {
  std::string file;  ///< The path as given.
  std::uint64_t size = 0;
  /// "ROM image", or what the file plainly is instead, as a run refuses it:
  /// "a gzip archive, not a ROM image: unpack it first".
  std::string format;
  Layout layout = Layout::CopierHeader;
  Digests cartridge;        ///< Of the image without its copier header.
  std::string description;  ///< The known image's, or "unknown".
  std::vector<PatchStatus> patches;
  /// Temporary copies an earlier run left beside the image or its backup.
  std::vector<std::string> leftovers;
  ImageFindings findings;  ///< Of the patches and the image, identified always.
};

/// Reads the image at `path` under a shared lock and examines it for the
/// patches of `keys`. Throws "Cannot open file <path>", "<path> is not a
/// ROM image (<size> bytes)" for a file smaller than one bank, and the
/// errors of reading, hashing and loading the patches.
ImageReport CheckImage(const std::string& path, FileSystem& files, const PatchSource& patches,
                       const std::vector<std::string>& keys,
                       const std::vector<KnownImage>& known);

/// CheckImage a block at a time, for a caller that must not be held while
/// a large image is hashed (the browser page): made, it has read the image's
/// start and decided its layout; each Step hashes one more block; Finish
/// gives the report. The same errors as CheckImage, in the same order.
class ImageCheck {
 public:
  ImageCheck(const std::string& path, FileSystem& files, const PatchSource& patches,
             const std::vector<std::string>& keys, const std::vector<KnownImage>& known);
  ~ImageCheck();
  ImageCheck(const ImageCheck&) = delete;
  ImageCheck& operator=(const ImageCheck&) = delete;

  /// Hashes the next block; true once every byte is hashed.
  bool Step();
  /// The bytes hashed so far, of Total().
  std::uint64_t Done() const;
  std::uint64_t Total() const;
  /// The report, once Step has given true.
  ImageReport Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The digests of an image's cartridge data (all but its copier header, at
/// `layout`), hashed from `start`, the image's first bytes already read,
/// and read through `file` past them. Throws "Stream read error" when the
/// file ends before `size`.
Digests CartridgeDigests(File& file, std::span<const std::uint8_t> start, std::uint64_t size,
                         Layout layout, DigestKinds kinds = DigestKinds::Crc32AndSha1);

/// A SHA-1 as the report shows it: 40 lower-case hex digits.
std::string Sha1Text(const std::array<std::uint8_t, 20>& sha1);

/// A CRC-32 as the report shows it: 8 upper-case hex digits.
std::string Crc32Text(std::uint32_t crc);

}  // namespace quillane
