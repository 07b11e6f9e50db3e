// The written bytes a set keeps for the layout without the copier header,
// moved from those at shift 0, answer as ones placed there afresh: records
// cut or left out at the image's start, overlapping writers, runs.
#include "patcher/written_bytes.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::PatchBuilder;

/// Every answer of `got` and `want` compared: the records, the reach, and
/// which bytes each writes with what up to past the end.
void ExpectSameAnswers(const WrittenBytes& got, const WrittenBytes& want) {
  ASSERT_EQ(got.Records().size(), want.Records().size());
  for (std::size_t n = 0; n < want.Records().size(); ++n) {
    const PlacedRecord &a = got.Records()[n], &b = want.Records()[n];
    EXPECT_EQ(a.start, b.start) << n;
    EXPECT_EQ(a.end, b.end) << n;
    EXPECT_EQ(a.record, b.record) << n;
    EXPECT_EQ(a.nonZero, b.nonZero) << n;
    EXPECT_EQ(a.severalValues, b.severalValues) << n;
  }
  EXPECT_EQ(got.End(), want.End());
  EXPECT_EQ(got.GrowthStart(), want.GrowthStart());
  std::set<std::uint8_t> values{0};
  for (const PlacedRecord& r : want.Records()) {
    for (std::int64_t x = r.start; x < r.end; ++x) values.insert(r.ByteAt(x));
  }
  for (std::uint64_t offset = 0; offset < want.End() + 4; ++offset) {
    for (const std::uint8_t value : values) {
      EXPECT_EQ(got.Writes(offset, value), want.Writes(offset, value)) << offset << " " << +value;
    }
  }
}

/// Which records stand in `image`, as text; with `movedBy`, once moved so far.
std::string Standing(const WrittenBytes& written, const Bytes& image, std::int64_t movedBy = 0) {
  std::string text;
  for (std::size_t n = 0; n < written.Records().size(); ++n) {
    text += written.Stands(n, image, movedBy) ? '1' : '0';
  }
  return text;
}

TEST(WrittenBytes, MovedToTheHeaderlessLayoutAnswersAsPlacedThere) {
  // Below 0x200: one record left out at -512, one cut by the start, a run
  // across it; above: overlapping literals of two patches and a run of zeros.
  const PatchSet set = test::LoadSet({
      {"main", PatchBuilder()
                   .Literal(0x10, {1, 2, 3})
                   .Literal(0x1FE, {4, 5, 6, 7})
                   .Run(0x1F0, 0x20, 0x44)
                   .Literal(0x300, {8, 9, 10, 11, 12, 13})
                   .Run(0x304, 0, 0x55)
                   .Run(0x310, 8, 0)
                   .End()},
      {"all", PatchBuilder().Literal(0x302, {20, 21, 22, 23}).Run(0x2F0, 0x18, 0x66).End()},
  });
  const WrittenBytes& kept = set.Written(-512);
  const WrittenBytes placed(set, -512);
  ExpectSameAnswers(kept, placed);

  // Images where records stand wholly, in part, or not at all.
  Bytes clean(0x200, 0x77), patched = clean;
  for (const PlacedRecord& r : placed.Records()) {
    for (std::int64_t x = std::max<std::int64_t>(r.start, 0); x < r.end; ++x) {
      patched.at(static_cast<std::size_t>(x)) = r.ByteAt(x);
    }
  }
  Bytes torn = patched;
  torn[0x102] = 0x99;
  for (const Bytes* image : {&clean, &patched, &torn}) {
    EXPECT_EQ(Standing(kept, *image), Standing(placed, *image));
    // Asked moved, those at shift 0 answer as those placed there.
    EXPECT_EQ(Standing(set.Written(0), *image, -512), Standing(placed, *image));
  }
  EXPECT_NE(Standing(kept, patched), Standing(kept, clean));
}

TEST(WrittenBytes, OnlyThoseMadeAtShiftZeroAreMoved) {
  const PatchSet set = test::LoadSet({{"main", PatchBuilder().Literal(0x300, {1, 2}).End()}});
  const WrittenBytes lower(set, -512);
  EXPECT_THROW(lower.MovedBy(-512), std::logic_error);
  EXPECT_THROW(lower.Stands(0, Bytes(0x400, 0), -512), std::logic_error);
  ExpectSameAnswers(WrittenBytes(set, 0).MovedBy(-512), lower);
}

}  // namespace
}  // namespace quillane
