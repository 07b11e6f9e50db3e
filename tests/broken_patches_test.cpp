// A run in another mode over an image that holds patches: which patches it
// would leave standing only in part, held against what the applier itself
// leaves when both runs are really made.
#include "patcher/broken_patches.h"

#include <gtest/gtest.h>

#include "patcher/patch_status.h"
#include "patchset/builtin_patches.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;

using Keys = std::vector<std::string>;

const PatchSet& Builtin() {
  static const PatchSet set(BuiltinPatches(), BuiltinPatchKeys());
  return set;
}

/// The keys of the patches that stand whole in `before` and not in `after`.
Keys LostBetween(const Bytes& before, const Bytes& after, Layout layout) {
  const WrittenBytes& written = Builtin().Written(OffsetShift(layout));
  const std::vector<PatchStatus> was = PatchStatuses(before, written);
  const std::vector<PatchStatus> is = PatchStatuses(after, written);
  Keys lost;
  for (std::size_t n = 0; n < was.size(); ++n) {
    if (was[n].Whole() && was[n].standingNonZero > 0 && !is[n].Whole()) lost.push_back(was[n].key);
  }
  return lost;
}

struct SecondRunCase {
  const char* name;
  Keys first, second;
  bool breaks;  ///< The second run leaves a patch of the first standing in part.
};

void PrintTo(const SecondRunCase& c, std::ostream* os) {
  *os << c.name;
}

class SecondRunTest : public ::testing::TestWithParam<std::tuple<SecondRunCase, Layout>> {};

TEST_P(SecondRunTest, TellsWhatTheApplierWouldLeaveInPart) {
  const auto& [c, layout] = GetParam();
  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc");
  Bytes clean = test::Pattern(test::kHeaderedSize, 4);
  if (layout == Layout::NoCopierHeader) clean.erase(clean.begin(), clean.begin() + 512);
  test::WriteAll(rom, clean);
  test::ApplyPatches(rom, c.first, BuiltinPatches(), OffsetShift(layout));
  const Bytes before = test::ReadAll(rom);
  test::ApplyPatches(rom, c.second, BuiltinPatches(), OffsetShift(layout));
  const Bytes after = test::ReadAll(rom);

  const Keys broken = PatchesARunWouldBreak(before, layout, Builtin(), c.second);
  EXPECT_EQ(broken, LostBetween(before, after, layout));
  EXPECT_EQ(!broken.empty(), c.breaks) << ::testing::PrintToString(broken);
  if (c.breaks) {
    // The translation writes over part of the Equip fix.
    EXPECT_NE(std::find(broken.begin(), broken.end(), "equip"), broken.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SecondRunTest,
    ::testing::Combine(
        ::testing::Values(
            SecondRunCase{"AllThenNoFixes", {"main", "all"}, {"main"}, true},
            SecondRunCase{"EquipThenNoFixes", {"equip"}, {"main"}, true},
            SecondRunCase{"FixesThenNoFixes",
                          {"cayenne", "equip", "evade", "ripple", "vanish"}, {"main"}, true},
            SecondRunCase{"AllThenAll", {"main", "all"}, {"main", "all"}, false},
            SecondRunCase{"EquipThenAll", {"equip"}, {"main", "all"}, false},
            SecondRunCase{"NoFixesThenNoFixes", {"main"}, {"main"}, false},
            SecondRunCase{"NoFixesThenEquip", {"main"}, {"equip"}, false},
            SecondRunCase{"AllThenCayenne", {"main", "all"}, {"cayenne"}, false},
            SecondRunCase{"EquipThenEquip", {"equip"}, {"equip"}, false},
            SecondRunCase{"CleanThenNoFixes", {}, {"main"}, false},
            SecondRunCase{"AllThenNothing", {"main", "all"}, {}, false}),
        ::testing::Values(Layout::CopierHeader, Layout::NoCopierHeader)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Layout::CopierHeader ? "Headered" : "Headerless");
    });

TEST(BrokenPatches, TheRunIsFollowedOnlyAsFarAsItWouldGet) {
  // MAIN would break EQUIP, but the run stops at a patch before it: one
  // that can't be read, or one whose record lands below the image's start.
  test::MemoryPatches patches;
  for (const std::string& key : BuiltinPatchKeys()) patches.Add(key, BuiltinPatches().Load(key));
  patches.Add("cayenne", test::PatchBuilder().Raw({'P'}).Unfinished());
  test::MemoryPatches low = patches;
  low.Add("cayenne", test::PatchBuilder().Literal(0x100, {1, 2}).End());
  const PatchSet damaged(patches, BuiltinPatchKeys());
  const PatchSet below(low, BuiltinPatchKeys());

  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc");
  Bytes clean = test::Pattern(test::kHeaderedSize - 512, 4);
  test::WriteAll(rom, clean);
  test::ApplyPatches(rom, {"equip"}, BuiltinPatches(), -512);
  const Bytes image = test::ReadAll(rom);
  const Keys first = {"cayenne", "main"};
  EXPECT_EQ(PatchesARunWouldBreak(image, Layout::NoCopierHeader, damaged, first), Keys{});
  EXPECT_EQ(PatchesARunWouldBreak(image, Layout::NoCopierHeader, below, first), Keys{});
  const Keys after = {"main", "cayenne"};
  EXPECT_EQ(PatchesARunWouldBreak(image, Layout::NoCopierHeader, damaged, after),
            Keys{"equip"});
}

}  // namespace
}  // namespace quillane
