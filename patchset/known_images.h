// The images the patch set is known to fit, listed in the optional file
// IMAGES of the patch folder and built in beside the patches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

/// The resource type and name under which IMAGES is built in.
inline constexpr std::string_view kImagesResourceType = "LIST";
inline constexpr std::string_view kImagesResourceName = "IMAGES";

/// One known image: the SHA-1 of its cartridge data (without the copier
/// header), in lower-case hex, the whole file's size, its description and,
/// where the list gives it, the CRC-32 of the same data.
struct KnownImage {
  std::string sha1;
  std::uint64_t size = 0;
  std::string description;
  std::optional<std::uint32_t> crc32;
};

/// Reads the IMAGES text: one `<sha1> <size> [<crc32>] <description>` line
/// per image, the CRC-32 as 8 hex digits; blank lines and lines starting
/// with '#' are skipped. Throws Exception "IMAGES line <n> is not <sha1>
/// <size> [<crc32>] <description>".
std::vector<KnownImage> ParseKnownImages(std::string_view text);

/// The images built into this executable; none when the build had no IMAGES.
const std::vector<KnownImage>& BuiltinKnownImages();

/// The description of the image with this SHA-1 and size, if known.
std::optional<std::string> DescribeImage(const std::vector<KnownImage>& known,
                                         const std::string& sha1, std::uint64_t size);

/// What an image's size, and where needed its CRC-32, tell before any
/// SHA-1: it is none of the images listed, it is one of them, or only its
/// SHA-1 can tell (an image of a listed size whose line gives no CRC-32).
enum class QuickMatch { Unknown, Known, NeedsSha1 };

/// QuickMatch for an image of `size` bytes; `crc32` gives the CRC-32 of its
/// cartridge data, and is called only when the size is listed.
template <typename Crc32>
QuickMatch MatchImageQuickly(const std::vector<KnownImage>& known, std::uint64_t size,
                             Crc32&& crc32) {
  bool listed = false, everyCrc = true;
  for (const KnownImage& image : known) {
    if (image.size != size) continue;
    listed = true;
    everyCrc = everyCrc && image.crc32.has_value();
  }
  if (!listed) return QuickMatch::Unknown;
  if (!everyCrc) return QuickMatch::NeedsSha1;
  const std::uint32_t crc = crc32();
  for (const KnownImage& image : known) {
    if (image.size == size && *image.crc32 == crc) return QuickMatch::Known;
  }
  return QuickMatch::Unknown;
}

}  // namespace quillane
