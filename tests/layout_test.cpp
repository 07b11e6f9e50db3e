// Whether an image has its copier header: by size where the size tells,
// by the patches already standing in it where it doesn't.
#include "patcher/layout.h"

#include <gtest/gtest.h>

#include "patcher/patcher.h"
#include "patchset/patchset.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

constexpr std::size_t kHeaderedSize = 3146240;
constexpr std::size_t kBareSize = 3145728;
constexpr std::size_t kAmbiguousSize = 3146000;  // Neither 0 nor 512 past a 32 KiB bank.

TEST(Layout, TheSizeTellsAtWholeBanksAndAtWholeBanksAndAHeader) {
  const std::pair<std::uint64_t, std::optional<Layout>> cases[] = {
      {32768, Layout::NoCopierHeader},       {kBareSize, Layout::NoCopierHeader},
      {4194304, Layout::NoCopierHeader},     {512, Layout::CopierHeader},
      {33280, Layout::CopierHeader},         {kHeaderedSize, Layout::CopierHeader},
      {4194816, Layout::CopierHeader},       {0, std::nullopt},
      {511, std::nullopt},                   {513, std::nullopt},
      {32767, std::nullopt},                 {33281, std::nullopt},
      {kBareSize + 1, std::nullopt},         {3258939, std::nullopt},
      {kHeaderedSize - 1, std::nullopt}};
  for (const auto& [size, layout] : cases) EXPECT_EQ(LayoutBySize(size), layout) << size;
  EXPECT_EQ(OffsetShift(Layout::NoCopierHeader), -512);
  EXPECT_EQ(OffsetShift(Layout::CopierHeader), 0);
}

TEST(Layout, AFileSmallerThanOneBankIsNoImage) {
  for (const std::uint64_t size : {0ull, 6ull, 100ull, 32767ull}) {
    try {
      CheckIsImage("dir/x.smc", size);
      ADD_FAILURE() << size << " bytes taken for an image";
    } catch (const Exception& error) {
      EXPECT_EQ(std::string(error.what()),
                "dir/x.smc is not a ROM image (" + std::to_string(size) + " bytes)");
    }
  }
  for (const std::uint64_t size : {32768ull, 33280ull, 3258939ull, 1ull << 40}) {
    EXPECT_NO_THROW(CheckIsImage("x.smc", size)) << size;
  }
}

class LayoutByContentTest : public ::testing::Test {
 protected:
  /// Writes `image`, applies each (key, layout) to it, and decides its layout.
  Layout Decide(const Bytes& image, std::vector<std::pair<std::string, Layout>> applied = {}) {
    WriteAll(rom, image);
    for (const auto& [key, layout] : applied) {
      TPatcher patcher(rom, false, RealFileSystem(), BuiltinPatches(), OffsetShift(layout));
      patcher.ApplyPatch(key);
    }
    std::unique_ptr<File> file = RealFileSystem().OpenShared(rom);
    return DecideLayout(*file, BuiltinPatches(), BuiltinPatchKeys());
  }

  test::TempDir dir;
  std::string rom = dir.File("ff6.smc");
  const Bytes ambiguous = test::Pattern(kAmbiguousSize, 21);
};

TEST_F(LayoutByContentTest, WithNothingAppliedItStaysHeadered) {
  EXPECT_EQ(Decide(ambiguous), Layout::CopierHeader);
  EXPECT_EQ(Decide(Bytes{}), Layout::CopierHeader);
}

TEST_F(LayoutByContentTest, AWholePatchWithEnoughBytesDecides) {
  EXPECT_EQ(Decide(ambiguous, {{"vanish", Layout::NoCopierHeader}}), Layout::NoCopierHeader);
  EXPECT_EQ(Decide(ambiguous, {{"vanish", Layout::CopierHeader}}), Layout::CopierHeader);
  EXPECT_EQ(Decide(ambiguous, {{"evade", Layout::NoCopierHeader},
                               {"cayenne", Layout::NoCopierHeader}}),
            Layout::CopierHeader);  // 12 bytes: not enough.
}

TEST_F(LayoutByContentTest, AFewMatchingBytesOrEvidenceForBothLeaveItHeadered) {
  // Cayenne's single byte at the headerless place proves nothing.
  EXPECT_EQ(Decide(ambiguous, {{"cayenne", Layout::NoCopierHeader}}), Layout::CopierHeader);
  EXPECT_EQ(Decide(ambiguous, {{"vanish", Layout::NoCopierHeader},
                               {"ripple", Layout::CopierHeader}}),
            Layout::CopierHeader);
}

TEST_F(LayoutByContentTest, APatchOnlyPartlyThereIsNoEvidence) {
  WriteAll(rom, ambiguous);
  {
    TPatcher patcher(rom, false, RealFileSystem(), BuiltinPatches(), -512);
    patcher.ApplyPatch("equip");
  }
  Bytes image = ReadAll(rom);
  image[0x033AF0 - 512] ^= 0xFF;  // The first byte of EQUIP's first record.
  EXPECT_EQ(Decide(image), Layout::CopierHeader);
}

}  // namespace
}  // namespace quillane
