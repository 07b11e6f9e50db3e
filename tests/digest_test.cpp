// The checksums of the platform layer, in the form the image check shows
// them, against published test vectors and against a plain reference
// computation of CRC-32.
#include <gtest/gtest.h>

#include <string>

#include "run/image_report.h"
#include "platform/digest.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

// Hashes the same bytes by separate routes and expects equal results: DigestsOf against fixed
// values, DigestStream fed piecewise against DigestsOf, and the CRC-32 against a bitwise loop.
// Text inputs go through BytesOf, which lends the string's own bytes without copying, so the
// string must outlive the span.
std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// CRC-32 as its definition reads, one bit at a time (reflected, 0xEDB88320).
std::uint32_t ReferenceCrc32(std::span<const std::uint8_t> data) {
  // The register starts as all ones and is inverted at the end, so empty input gives ~0xFFFFFFFF =
  // 0, as in the first vector below.
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    // 0u - 1u is all ones and 0u - 0u is zero, so the polynomial is XORed in only when the bit
    // shifted out is 1, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(Digests, MatchThePublishedTestVectors) {
  struct Vector {
    std::string input;
    std::uint32_t crc32;
    const char* sha1;
  };
  const Vector vectors[] = {
      {"", 0x00000000, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", 0x352441C2, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"123456789", 0xCBF43926, "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 0x171A3F5F,
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), 0xDC25BFBC, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Vector& v : vectors) {
    const Digests digests = DigestsOf(BytesOf(v.input));
    EXPECT_EQ(digests.crc32, v.crc32) << v.input.substr(0, 20);
    EXPECT_EQ(Sha1Text(digests.sha1), v.sha1) << v.input.substr(0, 20);
  }
}

TEST(Digests, InPiecesEqualTheDigestsOfTheWhole) {
  const test::Bytes data = test::Pattern(3 * 1048576 + 17, 9);
  const Digests whole = DigestsOf(data);
  // 63 is one short of SHA-1's 64-byte block, so piece ends drift across block ends. Pieces of 1
  // MiB leave a last one of 17 bytes.
  for (const std::size_t piece :
       {std::size_t{1} << 20, std::size_t{4096}, std::size_t{63}, std::size_t{1}, data.size()}) {
    DigestStream stream;
    stream.Update({});  // An empty piece changes nothing.
    for (std::size_t at = 0; at < data.size(); at += piece) {
      stream.Update(std::span(data).subspan(at, std::min(piece, data.size() - at)));
    }
    const Digests pieces = stream.Finish();
    EXPECT_EQ(pieces.crc32, whole.crc32) << piece;
    EXPECT_EQ(pieces.sha1, whole.sha1) << piece;
  }
  DigestStream nothing;
  EXPECT_EQ(Sha1Text(nothing.Finish().sha1), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Digests, AreShownAsFixedWidthHex) {
  EXPECT_EQ(Crc32Text(0x0012ABCD), "0012ABCD");
  std::array<std::uint8_t, 20> sha1{};
  // Both bytes have a zero digit, which must not be dropped: 0x0F has to print as "0f".
  sha1[0] = 0x0F, sha1[19] = 0xA0;
  EXPECT_EQ(Sha1Text(sha1), "0f000000000000000000000000000000000000a0");
}

TEST(Digests, Crc32AgreesWithTheReferenceOnAnImage) {
  const test::Bytes image = test::Pattern(test::kHeaderedSize, 5);
  EXPECT_EQ(DigestsOf(image).crc32, ReferenceCrc32(image));
}

}  // namespace
}  // namespace quillane
