// Files that are plainly not a ROM image, told by their first bytes: each
// format by its signature, and the near misses an image can begin with.
#include "patcher/file_format.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;

// Builds the first bytes of files and expects FormatOf and CheckIsNoOtherFormat to agree on them:
// a recognised signature gives a format and a refusal, a near miss gives neither. Of puts the text
// first and fills up to `size` with 0x5A, never cutting longer text; At sets a mark deeper inside
// pattern bytes.
Bytes Of(std::string_view text, std::size_t size = 64) {
  Bytes bytes(text.begin(), text.end());
  bytes.resize(std::max(size, bytes.size()), 0x5A);
  return bytes;
}

// The extra 100 bytes keep the mark from ending the data.
Bytes At(std::size_t offset, std::string_view text) {
  Bytes bytes = test::Pattern(offset + text.size() + 100, 2);
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

struct FormatCase {
  const char* name;
  Bytes start;
  const char* said;  ///< What the run says after "x is ".
};

TEST(FileFormat, EachSignatureIsToldWithWhatToDo) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length, so zero bytes inside a signature survive. Some literals are
  // split because a hex escape swallows every hex digit after it: "\xFD7" would be one escape.
  const FormatCase cases[] = {
      {"zip", Of("PK\x03\x04\x14\x00"sv), "a ZIP archive, not a ROM image: unpack it first"},
      {"empty zip", Of("PK\x05\x06"sv), "a ZIP archive, not a ROM image: unpack it first"},
      {"7z", Of("7z\xBC\xAF\x27\x1C\x00\x04"sv), "a 7z archive, not a ROM image: unpack it first"},
      {"rar 4", Of("Rar!\x1A\x07\x00"sv), "a RAR archive, not a ROM image: unpack it first"},
      {"rar 5", Of("Rar!\x1A\x07\x01\x00"sv), "a RAR archive, not a ROM image: unpack it first"},
      {"gzip", Of("\x1F\x8B\x08\x08"sv), "a gzip archive, not a ROM image: unpack it first"},
      {"xz", Of("\xFD" "7zXZ\x00\x00\x04"sv), "an xz archive, not a ROM image: unpack it first"},
      {"bzip2", Of("BZh91AY&SY"sv), "a bzip2 archive, not a ROM image: unpack it first"},
      {"bzip2 fast", Of("BZh1"sv), "a bzip2 archive, not a ROM image: unpack it first"},
      {"zstd", Of("\x28\xB5\x2F\xFD\x04"sv), "a zstd archive, not a ROM image: unpack it first"},
      {"tar", At(257, "ustar\x00" "00"sv), "a tar archive, not a ROM image: unpack it first"},
      {"png", Of("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"sv), "a PNG picture, not a ROM image"},
      {"jpeg", Of("\xFF\xD8\xFF\xE0\x00\x10JFIF"sv), "a JPEG picture, not a ROM image"},
      {"gif", Of("GIF89a"sv), "a GIF picture, not a ROM image"},
      {"pdf", Of("%PDF-1.7\n"sv), "a PDF document, not a ROM image"},
  };
  for (const FormatCase& c : cases) {
    const std::optional<FileFormat> format = FormatOf(c.start);
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(format) << c.name;
    EXPECT_EQ(NotAnImageText(*format), c.said) << c.name;
    try {
      // The name ends in .gz in every case, yet the expected text follows the content: the PNG
      // bytes are still called a PNG picture.
      CheckIsNoOtherFormat("dir/ff6.smc.gz", c.start);
      ADD_FAILURE() << c.name << " was not refused";
    } catch (const Exception& error) {
      EXPECT_EQ(error.what(), std::string("dir/ff6.smc.gz is ") + c.said) << c.name;
    }
  }
}

TEST(FileFormat, WhatAnImageBeginsWithIsNoneOfThem) {
  using namespace std::string_view_literals;
  Bytes header(512, 0);  // A copier header: the size in 8 KiB blocks, then zeros.
  // Low byte first: 0x0180 is 384 blocks, and 384 * 8192 = 3,145,728 bytes.
  header[0] = 0x80, header[1] = 0x01;
  // Each near miss breaks one condition. The cut PNG signature is built without Of, since padding
  // would make it a wrong signature instead of a short one; the tar mark sits at 256 instead of
  // 257.
  const std::pair<const char*, Bytes> cases[] = {
      {"copier header", header},
      {"pattern", test::Pattern(4096, 9)},
      {"zeros", Bytes(4096, 0)},
      {"empty", {}},
      {"signature cut short", Bytes{0x89, 'P', 'N', 'G'}},
      {"gzip of another method", Of("\x1F\x8B\x07"sv)},
      {"zip's first two bytes", Of("PK\x01\x02"sv)},
      {"bzip2 without a level", Of("BZh0"sv)},
      {"tar's mark elsewhere", At(256, "ustar"sv)},
      {"pdf's mark not first", Of(" %PDF-"sv)},
  };
  for (const auto& [name, start] : cases) {
    EXPECT_FALSE(FormatOf(start)) << name;
    EXPECT_NO_THROW(CheckIsNoOtherFormat("ff6.smc", start)) << name;
  }
}

}  // namespace
}  // namespace quillane
