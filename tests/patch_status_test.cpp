// Which records of a patch set stand in an image: bytes written over by a
// later writer, records of zeros alone, and the order that decides which
// writer is later.
#include "patcher/patch_status.h"

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::PatchBuilder;

/// Writes the records of `patches` into `image` in order, as a run does.
void Write(Bytes& image, const std::vector<ParsedPatch>& patches) {
  for (const ParsedPatch& patch : patches) {
    for (const IpsRecord& r : patch.records) {
      for (std::size_t i = 0; i < (r.isRun ? r.count : r.size); ++i) {
        image.at(r.offset + i) = r.isRun ? r.value : patch.data[r.dataIndex + i];
      }
    }
  }
}

std::vector<std::string> Texts(const Bytes& image, const PatchSet& patches) {
  std::vector<std::string> texts;
  for (const PatchStatus& status : PatchStatuses(image, WrittenBytes(patches, 0))) {
    texts.push_back(StatusText(status));
  }
  return texts;
}

// Three writers over one stretch: two overlapping records of the first
// patch, and two of the second, the later of which covers bytes the
// earlier one also writes.
const PatchSet kOverlapping = test::LoadSet({
    {"main", PatchBuilder()
                 .Literal(0x100, {1, 2, 3, 4, 5, 6, 7, 8})
                 .Literal(0x104, {9, 10, 11, 12, 13, 14})
                 .Run(0x108, 6, 0x33)
                 .End()},
    {"all", PatchBuilder().Literal(0x102, {20, 21, 22, 23}).Literal(0x103, {30, 31}).End()},
});

TEST(PatchStatus, OverlappingRecordsReadAppliedAfterAWholeRun) {
  Bytes image(0x200, 0xEE);
  Write(image, kOverlapping.Parsed());
  EXPECT_EQ(Texts(image, kOverlapping), (std::vector<std::string>{"applied", "applied"}));
}

TEST(PatchStatus, AnInterruptedRunOfOverlappingRecordsShowsHowFarItGot) {
  Bytes image(0x200, 0xEE);
  Write(image, {kOverlapping.Parsed()[0]});
  EXPECT_EQ(Texts(image, kOverlapping), (std::vector<std::string>{"applied", "not applied"}));

  // The first record alone: the second's bytes are missing, so is the run's.
  Bytes first(0x200, 0xEE);
  const ParsedPatch& main = kOverlapping.Parsed()[0];
  std::copy_n(main.data.begin() + main.records[0].dataIndex, 8,
              first.begin() + 0x100);
  EXPECT_EQ(Texts(first, kOverlapping)[0], "partly applied (1 of 3 records)");
}

TEST(PatchStatus, OnlyALaterWriterExcusesAByte) {
  // ALL written before MAIN: MAIN's bytes stand over ALL's, so ALL's records
  // are gone, as an earlier patch's byte never counts for a later one.
  Bytes image(0x200, 0xEE);
  Write(image, {kOverlapping.Parsed()[1], kOverlapping.Parsed()[0]});
  EXPECT_EQ(Texts(image, kOverlapping), (std::vector<std::string>{"applied", "not applied"}));
}

TEST(PatchStatus, RecordsOfZerosAloneNeverMakeAPatchPartlyApplied) {
  const PatchSet patches = test::LoadSet({{"main", PatchBuilder()
                                                              .Run(0x10, 40, 0)
                                                              .Literal(0x40, {0, 0, 0})
                                                              .Literal(0x80, {0, 7, 0})
                                                              .Run(0xC0, 4, 9)
                                                              .End()}});
  Bytes zeros(0x100, 0);
  const PatchStatus status = PatchStatuses(zeros, WrittenBytes(patches, 0))[0];
  EXPECT_EQ(status.standing, 2u);  // The two records of zeros stand by chance.
  EXPECT_EQ(StatusText(status), "not applied");

  Bytes half = zeros;
  half[0x81] = 7;  // One record that writes a byte other than zero stands too.
  EXPECT_EQ(Texts(half, patches)[0], "partly applied (3 of 4 records)");

  Bytes noZeros = half;
  std::fill_n(noZeros.begin() + 0xC0, 4, 9);
  noZeros[0x40] = 1;  // Everything stands but one record of zeros.
  EXPECT_EQ(Texts(noZeros, patches)[0], "partly applied (3 of 4 records)");
  noZeros[0x40] = 0;
  EXPECT_EQ(Texts(noZeros, patches)[0], "applied");
}

TEST(PatchStatus, RecordsOutsideTheImageDoNotStand) {
  const PatchSet patches =
      test::LoadSet({{"main", PatchBuilder().Literal(0x10, {1, 2}).Literal(0xFF, {3, 4}).End()}});
  Bytes image(0x100, 0);
  image[0x10] = 1, image[0x11] = 2, image[0xFF] = 3;
  EXPECT_EQ(Texts(image, patches)[0], "partly applied (1 of 2 records)");
  const WrittenBytes lower(patches, -0x20);
  const std::vector<const PlacedRecord*> below = StandingRecords(image, lower);
  EXPECT_TRUE(below.empty());
}

}  // namespace
}  // namespace quillane
