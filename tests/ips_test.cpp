#include "patcher/ips.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::PatchBuilder;

TEST(BytesToInt, ReadsBigEndian) {
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56, 0xFF};
  EXPECT_EQ(BytesToInt(bytes, 3), 0x123456u);
  EXPECT_EQ(BytesToInt(bytes, 2), 0x1234u);
  EXPECT_EQ(BytesToInt(bytes + 2, 2), 0x56FFu);  // Unsigned: 0xFF is never negative.
  EXPECT_EQ(BytesToInt(bytes, 0), 0u);
}

TEST(ParseIps, HeaderAndEndMarkerAloneHoldNoRecords) {
  EXPECT_TRUE(ParseIps(PatchBuilder().End(), "p").empty());
}

TEST(ParseIps, ReadsLiteralAndRunRecordsInPatchOrder) {
  Bytes patch = PatchBuilder()
                    .Literal(0x300200, {1, 2, 3})
                    .Run(0x000200, 0x8000, 0xAB)
                    .Run(0x000210, 0, 0x11)
                    .Literal(0xFFFFFF, {9})
                    .End();
  std::vector<IpsRecord> records = ParseIps(patch, "p");
  ASSERT_EQ(records.size(), 4u);

  EXPECT_EQ(records[0].offset, 0x300200u);
  EXPECT_FALSE(records[0].isRun);
  EXPECT_EQ(records[0].size, 3u);
  EXPECT_EQ(patch[records[0].dataIndex], 1);
  EXPECT_EQ(records[0].dataIndex, 10u);

  EXPECT_EQ(records[1].offset, 0x200u);
  EXPECT_TRUE(records[1].isRun);
  EXPECT_EQ(records[1].count, 0x8000u);  // 32768 is a large count, not a negative one.
  EXPECT_EQ(records[1].value, 0xAB);

  EXPECT_TRUE(records[2].isRun);  // A count of 0 still takes its 8 bytes.
  EXPECT_EQ(records[2].count, 0u);
  EXPECT_EQ(records[3].offset, 0xFFFFFFu);
  EXPECT_EQ(patch[records[3].dataIndex], 9);
}

TEST(ParseIps, IgnoresEverythingAfterTheEndMarker) {
  Bytes patch = PatchBuilder().Literal(0x200, {1}).End();
  Bytes trailing = patch;
  trailing.insert(trailing.end(), {0x00, 0x03, 0x00, 0x00, 0x01, 0x77, 'x', 'y'});
  EXPECT_EQ(ParseIps(trailing, "p").size(), 1u);
}

TEST(ParseIps, AnOffsetThatSpellsEofEndsThePatch) {
  // 0x454F46 are the letters "EOF": the record and all after it are not applied.
  Bytes patch =
      PatchBuilder().Literal(0x200, {1}).Literal(0x454F46, {2}).Literal(0x300, {3}).Unfinished();
  std::vector<IpsRecord> records = ParseIps(patch, "p");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].offset, 0x200u);
  // One offset off is an ordinary record.
  EXPECT_EQ(ParseIps(PatchBuilder().Literal(0x454F47, {2}).End(), "p").size(), 1u);
}

TEST(ParseIps, RejectsAForeignHeader) {
  for (Bytes patch : {Bytes{'P', 'A', 'T', 'C', 'X', 'E', 'O', 'F'}, Bytes{'p', 'a', 't', 'c', 'h'},
                      Bytes{'P', 'A', 'T'}, Bytes{}}) {
    try {
      ParseIps(patch, "main");
      ADD_FAILURE() << "accepted a patch of " << patch.size() << " bytes";
    } catch (const EInvalidFile& error) {
      EXPECT_STREQ(error.what(), "Patch main is not an IPS patch");
    }
  }
}

TEST(ParseIps, RejectsAPatchThatEndsEarly) {
  const Bytes whole = PatchBuilder().Literal(0x200, {1, 2, 3, 4}).Run(0x300, 5, 6).End();
  // Every cut before the end marker is complete: in the header's wake, inside
  // an offset, a size, literal data, a run's count or value, or the marker.
  for (std::size_t cut = 5; cut < whole.size(); ++cut) {
    Bytes patch(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    try {
      ParseIps(patch, "all");
      ADD_FAILURE() << "accepted a patch cut at " << cut;
    } catch (const EInvalidFile& error) {
      EXPECT_STREQ(error.what(), "Patch all is damaged") << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace quillane
