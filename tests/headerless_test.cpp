// Images without the 512-byte copier header, patched with the built-in set:
// the result must be the headered result without its first 512 bytes, on
// the first run and on the next, even where the first left a size that
// tells nothing.
#include <gtest/gtest.h>

#include "patcher/layout.h"
#include "patchset/builtin_patches.h"
#include "tests/test_util.h"
#include "run/patch_run.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

using test::kHeaderedSize;
using test::kBareSize;

struct Mode {
  const char* name;
  std::vector<std::string> keys;
};

void PrintTo(const Mode& mode, std::ostream* os) {
  *os << mode.name;
}

class HeaderlessTest : public ::testing::TestWithParam<Mode> {
 protected:
  /// Runs the patch run in the parameter's mode on a file holding `image`.
  Bytes RunOn(const Bytes& image, int* headerless = nullptr) {
    WriteAll(rom, image);
    const TRunRequest state{rom, GetParam().keys, {}, {}};
    test::ScriptedDialogs dialogs;
    EXPECT_EQ(RunPatch(state, dialogs), TRunResult::Patched) << dialogs.last;
    if (headerless) *headerless = dialogs.headerless;
    return ReadAll(rom);
  }

  test::TempDir dir;
  std::string rom = dir.File("ff6.smc");
  const Bytes headered = test::Pattern(kHeaderedSize, 11);
  const Bytes bare = Bytes(headered.begin() + 512, headered.end());
};

TEST_P(HeaderlessTest, GivesTheHeaderedResultWithoutItsHeader) {
  int headeredNotes = -1, bareNotes = -1;
  const Bytes withHeader = RunOn(headered, &headeredNotes);
  const Bytes without = RunOn(bare, &bareNotes);
  EXPECT_EQ(headeredNotes, 0);
  EXPECT_EQ(bareNotes, 1);
  ASSERT_EQ(without.size() + 512, withHeader.size());
  EXPECT_TRUE(std::equal(without.begin(), without.end(), withHeader.begin() + 512));
}

INSTANTIATE_TEST_SUITE_P(Modes, HeaderlessTest,
                         ::testing::Values(Mode{"All", {"main", "all"}}, Mode{"NoFixes", {"main"}},
                                           Mode{"Specific", test::FixKeys()}),
                         [](const auto& info) { return std::string(info.param.name); });

using HeaderlessAgainTest = HeaderlessTest;

TEST_P(HeaderlessAgainTest, PatchingAgainChangesNothing) {
  // MAIN grows a headerless image to 4,194,304 bytes, still a whole number
  // of 32 KiB, so the next run recognises it by its size. (EQUIP alone grows
  // it to a size that tells nothing: layout_test.cpp runs that case twice.)
  const Bytes once = RunOn(bare);
  EXPECT_EQ(once.size(), 4194304u);
  EXPECT_EQ(RunOn(once), once);
}

INSTANTIATE_TEST_SUITE_P(ModesWithMain, HeaderlessAgainTest,
                         ::testing::Values(Mode{"All", {"main", "all"}}, Mode{"NoFixes", {"main"}}),
                         [](const auto& info) { return std::string(info.param.name); });

class EquipAgainTest : public ::testing::TestWithParam<std::size_t> {
 protected:
  /// "Only specific fixes" with "Equip fix" alone, on the file as it is.
  Bytes RunEquip(int* headerless) {
    const TRunRequest state{rom, {"equip"}, {}, {}};
    test::ScriptedDialogs dialogs;
    EXPECT_EQ(RunPatch(state, dialogs), TRunResult::Patched) << dialogs.last;
    *headerless = dialogs.headerless;
    return ReadAll(rom);
  }

  test::TempDir dir;
  std::string rom = dir.File("ff6.smc");
};

TEST_P(EquipAgainTest, ASecondRunEqualsTheFirst) {
  const Bytes headered = test::Pattern(kHeaderedSize, 13);
  const bool bare = GetParam() == kBareSize;
  WriteAll(rom, bare ? Bytes(headered.begin() + 512, headered.end()) : headered);
  int firstNote = -1, secondNote = -1;
  const Bytes once = RunEquip(&firstNote);
  // EQUIP's record at 0x31BC00 grows the image to a size that tells nothing.
  EXPECT_EQ(once.size(), bare ? 3258939u : 3259451u);
  EXPECT_FALSE(LayoutBySize(once.size()).has_value());
  EXPECT_EQ(RunEquip(&secondNote), once);
  EXPECT_EQ(firstNote, bare ? 1 : 0);
  EXPECT_EQ(secondNote, firstNote);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, EquipAgainTest, ::testing::Values(kBareSize, kHeaderedSize),
                         [](const auto& info) {
                           return std::string(info.param == kBareSize ? "Headerless" : "Headered");
                         });

}  // namespace
}  // namespace quillane
