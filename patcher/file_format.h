// Files that are plainly not a ROM image: archives, compressed files,
// pictures and documents, told by their first bytes. Users often pick the
// archive their image came in; patching it would ruin it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quillane {

/// A format told by the bytes a file begins with.
struct FileFormat {
  const char* name;    ///< "a gzip archive", "a PNG picture".
  const char* advice;  ///< What to do instead, or "" when nothing is to say.
};

/// The format whose signature `start` (the file's first bytes) begins
/// with, or nothing for a file none of them fits, taken as an image.
std::optional<FileFormat> FormatOf(std::span<const std::uint8_t> start);

/// What a file of `format` is, as the run and --check say it: "<name>, not
/// a ROM image", then ": <advice>" when there is one.
std::string NotAnImageText(const FileFormat& format);

/// Refuses a file that is plainly something else than a ROM image: throws
/// "<path> is <format>, not a ROM image[: <advice>]".
void CheckIsNoOtherFormat(const std::string& path, std::span<const std::uint8_t> start);

}  // namespace quillane
