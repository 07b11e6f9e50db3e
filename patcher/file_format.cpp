/*
 * Recognises archives, pictures and documents by comparing a file's first bytes with a fixed table
 * of signatures. FormatOf gives the format of the first entry that matches, or nothing, and
 * CheckIsNoOtherFormat turns a match into an exception whose text NotAnImageText builds. No file
 * is read here: the caller hands over the bytes, at least 257 + 5 = 262 of them if a tar archive
 * is to be told.
 */
#include "patcher/file_format.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/error.h"

namespace quillane {
namespace {

using namespace std::string_view_literals;

constexpr const char* kUnpack = "unpack it first";

/// One signature: the bytes found at `offset` from the file's start.
struct Signature {
  std::size_t offset;
  // Built from sv literals, which keep their full length: the xz signature ends in a zero byte
  // that a plain C string would lose.
  std::string_view bytes;
  FileFormat format;
};

constexpr FileFormat kZip{"a ZIP archive", kUnpack};
constexpr FileFormat kBzip2{"a bzip2 archive", kUnpack};

// Long enough that an image's first bytes (a copier header, or code) do
// not match by chance: no signature is shorter than three bytes.
constexpr Signature kSignatures[] = {
    {0, "PK\x03\x04"sv, kZip},
    {0, "PK\x05\x06"sv, kZip},  // An empty archive.
    {0, "PK\x07\x08"sv, kZip},  // A spanned archive.
    {0, "7z\xBC\xAF\x27\x1C"sv, {"a 7z archive", kUnpack}},
    {0, "Rar!\x1A\x07"sv, {"a RAR archive", kUnpack}},
    {0, "\x1F\x8B\x08"sv, {"a gzip archive", kUnpack}},
    {0, "\xFD" "7zXZ\x00"sv, {"an xz archive", kUnpack}},
    {0, "BZh1"sv, kBzip2}, {0, "BZh2"sv, kBzip2}, {0, "BZh3"sv, kBzip2},
    {0, "BZh4"sv, kBzip2}, {0, "BZh5"sv, kBzip2}, {0, "BZh6"sv, kBzip2},
    {0, "BZh7"sv, kBzip2}, {0, "BZh8"sv, kBzip2}, {0, "BZh9"sv, kBzip2},
    {0, "\x28\xB5\x2F\xFD"sv, {"a zstd archive", kUnpack}},
    {257, "ustar"sv, {"a tar archive", kUnpack}},
    {0, "\x89PNG\r\n\x1A\n"sv, {"a PNG picture", ""}},
    {0, "\xFF\xD8\xFF"sv, {"a JPEG picture", ""}},
    {0, "GIF87a"sv, {"a GIF picture", ""}},
    {0, "GIF89a"sv, {"a GIF picture", ""}},
    {0, "%PDF-"sv, {"a PDF document", ""}},
};

bool Matches(const Signature& signature, std::span<const std::uint8_t> start) {
  // A start too short for the signature is no match, which also keeps the comparison below inside
  // the span.
  if (start.size() < signature.offset + signature.bytes.size()) return false;
  // Where char is signed, "\x89" is negative and would never equal the byte 0x89, so the
  // signature's side is cast first.
  return std::equal(signature.bytes.begin(), signature.bytes.end(),
                    start.begin() + static_cast<std::ptrdiff_t>(signature.offset),
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

std::optional<FileFormat> FormatOf(std::span<const std::uint8_t> start) {
  for (const Signature& signature : kSignatures) {
    if (Matches(signature, start)) return signature.format;
  }
  return std::nullopt;
}

std::string NotAnImageText(const FileFormat& format) {
  std::string text = std::string(format.name) + ", not a ROM image";
  // The first character is read, so advice must not be null; an empty one drops the colon too.
  if (*format.advice) text += std::string(": ") + format.advice;
  return text;
}

void CheckIsNoOtherFormat(const std::string& path, std::span<const std::uint8_t> start) {
  if (const std::optional<FileFormat> format = FormatOf(start)) {
    throw Exception(path + " is " + NotAnImageText(*format));
  }
}

}  // namespace quillane
