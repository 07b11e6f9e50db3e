/*
 * Applies small hand-built patches to a real 4096-byte file and compares every resulting byte with
 * an expected image worked out in memory. A test puts a patch into the in-memory store, opens a
 * patcher on the target, applies by key, then reads the file back from disk. The file system given
 * to the patcher records each write, so tests can also check how a record was split, in what order
 * writes came, and that a refused patch wrote nothing. That list grows across applications within
 * one test, and the patcher must be gone before the target can be opened again.
 */
#include "patcher/patcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::PatchBuilder;
using test::ReadAll;
using test::WriteAll;

/// A target file in a fresh folder, with patches and a recording file system.
class PatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteAll(target, original); }

  // The patcher is a temporary that dies at the end of its statement, so the target is released
  // before a test reads it or applies again. Calls in one test share the key "p", and tests that
  // call this twice with different patches rely on the newer one being used.
  void Apply(const Bytes& patch, std::int64_t shift = 0) {
    patches.Add("p", patch);
    Open({"p"}, shift)->ApplyPatch("p");
  }

  /// A patcher over `path` opened as a run opens it, with the set of `keys`.
  std::unique_ptr<TPatcher> Open(const std::vector<std::string>& keys, std::int64_t shift = 0,
                                 const std::string& path = "") {
    // The fixture owns the set so that it is still there while the returned patcher is in use. The
    // next call replaces it, so finish with one patcher before opening another.
    set = std::make_unique<PatchSet>(patches, keys);
    const std::string name = path.empty() ? target : path;
    return std::make_unique<TPatcher>(files.OpenReadWrite(name), name, *set, shift);
  }

  // Must stay above target, whose initializer calls dir.File; members are initialized in
  // declaration order.
  test::TempDir dir;
  std::string target = dir.File("ff6.smc");
  Bytes original = test::Pattern(0x1000);
  test::MemoryPatches patches;
  test::RecordingFileSystem files;
  std::unique_ptr<PatchSet> set;
};

// One record and the write sizes it should cause, in order. The sizes add up to length, and an
// empty list means no write at all.
struct ChunkCase {
  const char* name;
  bool run;
  std::uint16_t length;
  std::vector<std::size_t> chunks;
};

// GoogleTest finds this by argument-dependent lookup and shows the case name in failures instead
// of a raw dump of the struct.
void PrintTo(const ChunkCase& c, std::ostream* os) {
  *os << c.name;
}

class ChunkingTest : public PatcherTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkingTest, WritesEachRecordInPiecesOfAtMost5000Bytes) {
  const ChunkCase& c = GetParam();
  const std::uint32_t offset = 0x200;
  Bytes data = test::Pattern(c.length, 7);
  Apply(c.run ? PatchBuilder().Run(offset, c.length, 0x5A).End()
              : PatchBuilder().Literal(offset, data).End());

  std::vector<std::size_t> sizes;
  // Starts at the record's offset and moves on by each write's size, so a gap or overlap fails:
  // for 5001 bytes the pieces start at 512 and 5512.
  std::uint64_t expectedOffset = offset;
  for (const test::WriteCall& call : files.writes) {
    EXPECT_EQ(call.offset, expectedOffset);  // Each piece follows the last.
    expectedOffset += call.size;
    sizes.push_back(call.size);
  }
  EXPECT_EQ(sizes, c.chunks);

  Bytes expected = original;
  // The longer records run past the 4096-byte original: 5000 bytes from 512 end at 5512, so the
  // file must grow to exactly that size. Short ones leave the size alone.
  if (expected.size() < offset + c.length) expected.resize(offset + c.length);
  for (std::size_t i = 0; i < c.length; ++i) expected[offset + i] = c.run ? 0x5A : data[i];
  EXPECT_EQ(ReadAll(target), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Records, ChunkingTest,
    ::testing::Values(
        ChunkCase{"literal1", false, 1, {1}}, ChunkCase{"literal5000", false, 5000, {5000}},
        ChunkCase{"literal5001", false, 5001, {5000, 1}},
        ChunkCase{"literal32768", false, 32768, {5000, 5000, 5000, 5000, 5000, 5000, 2768}},
        ChunkCase{"run5001", true, 5001, {5000, 1}},
        ChunkCase{"run32768", true, 32768, {5000, 5000, 5000, 5000, 5000, 5000, 2768}},
        ChunkCase{"runOfNone", true, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// 65535 is 13 pieces of 5000 plus 535, hence 14 writes. The run starts at 0 and outreaches the
// original, so none of the old bytes remain.
TEST_F(PatcherTest, Run65535EndsWithItsRemainder) {
  Apply(PatchBuilder().Run(0, 65535, 1).End());
  ASSERT_EQ(files.writes.size(), 14u);
  EXPECT_EQ(files.writes.back().size, 535u);
  EXPECT_EQ(ReadAll(target), Bytes(65535, 1));
}

TEST_F(PatcherTest, RunsOneAfterAnotherEachWriteTheirOwnValueAndLength) {
  // The same value shorter, then longer, then across a chunk; another value
  // shorter; a run of none between; the first value again.
  const std::vector<std::tuple<std::uint32_t, std::uint16_t, std::uint8_t>> runs = {
      {0x100, 8, 0xAA},  {0x200, 3, 0xAA}, {0x300, 20, 0xAA}, {0x400, 6000, 0xAA},
      {0x2000, 2, 0x55}, {0x2100, 0, 0x66}, {0x2200, 9, 0x55}, {0x2300, 4, 0xAA}};
  PatchBuilder patch;
  Bytes expected = original;
  for (const auto& [offset, count, value] : runs) {
    patch.Run(offset, count, value);
    // Resizing fills gaps with zeros, as the file must have between 0x1B70, where the 6000-byte
    // run ends, and 0x2000. The run of none also stretches this model to 0x2100, which makes no
    // difference because the run at 0x2200 reaches further.
    if (expected.size() < offset + count) expected.resize(offset + count);
    std::fill_n(expected.begin() + offset, count, value);
  }
  Apply(patch.End());
  EXPECT_EQ(ReadAll(target), expected);
}

TEST_F(PatcherTest, AnEmptyPatchLeavesTheFileAsItWas) {
  Apply(PatchBuilder().End());
  EXPECT_TRUE(files.writes.empty());
  EXPECT_EQ(ReadAll(target), original);
}

// The last record has the lowest offset, so sorting by offset would fail here. The run overwrites
// the middle of the first literal, leaving 1, 9, 9, 4.
TEST_F(PatcherTest, WritesRecordsInPatchOrderSoLaterOnesWin) {
  Apply(PatchBuilder().Literal(0x300, {1, 2, 3, 4}).Run(0x301, 2, 9).Literal(0x200, {7}).End());
  ASSERT_EQ(files.writes.size(), 3u);
  EXPECT_EQ(files.writes[0].offset, 0x300u);
  EXPECT_EQ(files.writes[1].offset, 0x301u);
  EXPECT_EQ(files.writes[2].offset, 0x200u);
  Bytes expected = original;
  expected[0x300] = 1, expected[0x301] = 9, expected[0x302] = 9, expected[0x303] = 4;
  expected[0x200] = 7;
  EXPECT_EQ(ReadAll(target), expected);
}

TEST_F(PatcherTest, ARecordPastTheEndGrowsTheFileToItsEnd) {
  Apply(PatchBuilder().Literal(0x2000, {1, 2}).End());
  Bytes after = ReadAll(target);
  ASSERT_EQ(after.size(), 0x2002u);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), after.begin()));
  EXPECT_EQ(std::count(after.begin() + 0x1000, after.begin() + 0x2000, 0), 0x1000);
  EXPECT_EQ(after[0x2000], 1);
}

TEST_F(PatcherTest, ApplyingTwiceGivesWhatApplyingOnceGives) {
  Bytes patch = PatchBuilder().Literal(0x800, test::Pattern(6000, 3)).Run(0x100, 300, 0).End();
  Apply(patch);
  Bytes once = ReadAll(target);
  Apply(patch);
  EXPECT_EQ(ReadAll(target), once);
  // Without this, a patcher that did nothing would pass as well.
  EXPECT_NE(once, original);
}

// The three offset bytes 0x45 0x4F 0x46 are the letters of the IPS end marker, so parsing ends
// before the second record. The third is dropped with it, and the leftover bytes must not count as
// damage.
TEST_F(PatcherTest, AnOffsetThatSpellsEofStopsThePatchThere) {
  Apply(PatchBuilder().Literal(0x10, {1}).Literal(0x454F46, {2}).Literal(0x20, {3}).End());
  Bytes expected = original;
  expected[0x10] = 1;
  EXPECT_EQ(ReadAll(target), expected);
}

TEST_F(PatcherTest, ABrokenPatchWritesNothingOfItself) {
  const Bytes good = PatchBuilder().Literal(0x10, {1, 2}).Run(0x20, 4, 5).Unfinished();
  Bytes damaged = good;
  // A record header for offset 0x3000 that promises 8 bytes, followed by just 2.
  damaged.insert(damaged.end(), {0x00, 0x30, 0x00, 0x00, 0x08, 1, 2});  // Data cut short.
  Bytes foreign = good;
  foreign[0] = 'X';
  for (const auto& [patch, message] : {std::pair{good, "Patch p is damaged"},  // No marker.
                                       std::pair{damaged, "Patch p is damaged"},
                                       std::pair{foreign, "Patch p is not an IPS patch"}}) {
    try {
      Apply(patch);
      ADD_FAILURE() << "applied " << message;
    } catch (const EInvalidFile& error) {
      EXPECT_STREQ(error.what(), message);
    }
    // The records in good are complete and would fit, so the whole patch has to be checked before
    // its first write.
    EXPECT_TRUE(files.writes.empty());
    EXPECT_EQ(ReadAll(target), original);
  }
}

TEST_F(PatcherTest, AMissingKeyFailsBeforeAnyWrite) {
  // Stands outside the try block: opening with an unknown key must succeed, and the error belongs
  // to ApplyPatch.
  std::unique_ptr<TPatcher> patcher = Open({"Nothing"});
  try {
    patcher->ApplyPatch("Nothing");
    FAIL() << "found a patch that isn't there";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Resource Nothing not found");
  }
  EXPECT_TRUE(files.writes.empty());
}

TEST_F(PatcherTest, AFailureKeepsWhatEarlierPatchesWrote) {
  patches.Add("first", PatchBuilder().Literal(0x40, {0xEE}).End());
  {
    // The key "second" was never added, so its failure comes after "first" is already written.
    // Nothing is rolled back.
    std::unique_ptr<TPatcher> patcher = Open({"first", "second"});
    patcher->ApplyPatch("first");
    EXPECT_THROW(patcher->ApplyPatch("second"), Exception);
  }
  EXPECT_EQ(ReadAll(target)[0x40], 0xEE);
}

TEST_F(PatcherTest, TheTargetMustAlreadyExist) {
  std::string missing = dir.File("missing.smc");
  try {
    Open({}, 0, missing);
    FAIL() << "opened a missing file";
  } catch (const Exception& error) {
    EXPECT_EQ(error.what(), test::WithReason(error.what(), "Cannot open file " + missing,
                                             "No such file or directory"));
  }
  // A failed open must not leave a new, empty file behind.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(PatcherTest, TheTargetIsHeldExclusivelyWhileThePatcherLives) {
  {
    std::unique_ptr<TPatcher> patcher = Open({});
    try {
      // This second open comes from the same process, so the lock has to hold between two handles
      // of one process and not just between programs.
      RealFileSystem().OpenReadWrite(target);
      FAIL() << "a second opener got in";
    } catch (const Exception& error) {
      EXPECT_EQ(error.what(), test::WithReason(error.what(), "Cannot open file " + target,
                                               "it is being patched by another program"));
    }
  }
  EXPECT_NO_THROW(RealFileSystem().OpenReadWrite(target));
}

TEST_F(PatcherTest, AShiftMovesEveryRecordAndRefusesOneBelowTheStart) {
  Apply(PatchBuilder().Literal(0x400, {1, 2}).Run(0x900, 3, 4).End(), -512);
  Bytes expected = original;
  expected[0x200] = 1, expected[0x201] = 2;
  std::fill_n(expected.begin() + 0x700, 3, 4);
  EXPECT_EQ(ReadAll(target), expected);

  files.writes.clear();
  try {
    // With the shift, 0x400 lands at 0x200 and fits, but 0x1FF lands at -1. The patch is refused
    // as a whole, so the fitting record must not be written either.
    Apply(PatchBuilder().Literal(0x400, {1}).Literal(0x1FF, {2}).End(), -512);
    FAIL() << "wrote below the start of the file";
  } catch (const EInvalidFile& error) {
    EXPECT_STREQ(error.what(), "Patch p does not fit an image without a header");
  }
  EXPECT_TRUE(files.writes.empty());
}

}  // namespace
}  // namespace quillane
