/*
 * Parses a text list of images and finds an entry by SHA-1 and size. ParseKnownImages walks the
 * lines, ParseLine takes words off the front of each and checks them, and one bad line throws away
 * the whole list. The built-in list passes through the same parser once and is then kept; a
 * missing resource makes it empty, but a malformed one throws.
 */
#include "patchset/known_images.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/error.h"
#include "platform/resources.h"

namespace quillane {
namespace {

constexpr std::size_t kSha1HexLength = 40;

std::string_view Trimmed(std::string_view text) {
  // The cast matters: isspace is undefined for a negative char.
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

/// The text up to the first blank, and what follows it, trimmed.
std::pair<std::string_view, std::string_view> FirstWord(std::string_view text) {
  const std::size_t blank = text.find_first_of(" \t");
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), Trimmed(text.substr(blank))};
}

// Upper-case digits are refused because DescribeImage compares the text exactly.
bool IsSha1(std::string_view word) {
  return word.size() == kSha1HexLength && std::all_of(word.begin(), word.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
         });
}

/// The CRC-32 written as 8 hex digits, either case.
std::optional<std::uint32_t> Crc32Word(std::string_view word) {
  std::uint32_t crc = 0;
  // Checked beforehand, so from_chars can neither overflow 32 bits nor stop early.
  if (word.size() != 8 || !std::all_of(word.begin(), word.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return std::nullopt;
  }
  std::from_chars(word.data(), word.data() + word.size(), crc, 16);
  return crc;
}

std::optional<KnownImage> ParseLine(std::string_view line) {
  auto [sha1, rest] = FirstWord(line);
  auto [sizeText, description] = FirstWord(rest);
  std::optional<std::uint32_t> crc32;
  // A word is tried as the CRC only when text follows it: "1a2b3c4d Name" gives a CRC and "Name",
  // while "1a2b3c4d" alone stays the description.
  if (auto [word, after] = FirstWord(description); !after.empty()) {
    crc32 = Crc32Word(word);
    if (crc32) description = after;
  }
  KnownImage image{std::string(sha1), 0, std::string(description), crc32};
  const auto [end, error] =
      std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), image.size);
  // The `end` test refuses a size with trailing characters, such as "123x"; one too large for 64
  // bits sets `error`.
  if (!IsSha1(sha1) || error != std::errc() || end != sizeText.data() + sizeText.size() ||
      sizeText.empty() || description.empty()) {
    return std::nullopt;
  }
  return image;
}

}  // namespace

std::vector<KnownImage> ParseKnownImages(std::string_view text) {
  std::vector<KnownImage> images;
  std::size_t number = 0;
  while (!text.empty()) {
    // A last line without a newline runs to the end of the text, and the minimum below keeps
    // remove_prefix within it.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    // Skipped lines count too, so the number in the error matches the text.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    std::optional<KnownImage> image = ParseLine(line);
    if (!image) {
      throw Exception("IMAGES line " + std::to_string(number) +
                      " is not <sha1> <size> [<crc32>] <description>");
    }
    images.push_back(std::move(*image));
  }
  return images;
}

const std::vector<KnownImage>& BuiltinKnownImages() {
  static const std::vector<KnownImage> images = [] {
    std::span<const std::uint8_t> item;
    try {
      item = FindBuiltinResource(kImagesResourceType, kImagesResourceName);
    } catch (const Exception&) {
      return std::vector<KnownImage>{};  // Built without IMAGES: no image is known.
    }
    // If this throws, the static stays unset and the next call parses again.
    return ParseKnownImages(
        std::string_view(reinterpret_cast<const char*>(item.data()), item.size()));
  }();
  return images;
}

std::optional<std::string> DescribeImage(const std::vector<KnownImage>& known,
                                         const std::string& sha1, std::uint64_t size) {
  for (const KnownImage& image : known) {
    // Of duplicate entries, the first listed gives the description.
    if (image.sha1 == sha1 && image.size == size) return image.description;
  }
  return std::nullopt;
}

}  // namespace quillane
