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
/// header), in lower-case hex, the whole file's size, and its description.
struct KnownImage {
  std::string sha1;
  std::uint64_t size = 0;
  std::string description;
};

/// Reads the IMAGES text: one `<sha1> <size> <description>` line per
/// image; blank lines and lines starting with '#' are skipped. Throws
/// Exception "IMAGES line <n> is not <sha1> <size> <description>".
std::vector<KnownImage> ParseKnownImages(std::string_view text);

/// The images built into this executable; none when the build had no IMAGES.
const std::vector<KnownImage>& BuiltinKnownImages();

/// The description of the image with this SHA-1 and size, if known.
std::optional<std::string> DescribeImage(const std::vector<KnownImage>& known,
                                         const std::string& sha1, std::uint64_t size);

}  // namespace quillane
