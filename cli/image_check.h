// quillane-cli --check: what an image is and which patches it holds,
// read without changing anything.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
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

namespace quillane::cli {

/// What --check finds out about one image.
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

/// The report as `name: value` lines: file, size, format, layout, crc32,
/// sha1, image, then one line per patch, then a "leftover" line for each
/// temporary copy found. The file's name is quoted when it holds a control
/// character, so that it stays on its line.
std::string FormatReport(const ImageReport& report);

/// --check on the real file with the built-in patches: the report on `out`
/// and 0, or "Rom file does not exist!" or the error on `err` and 1.
int RunCheck(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace quillane::cli
