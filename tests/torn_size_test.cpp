// A run cut by a power cut may leave the file at any size between its old
// and new one, whatever of its written bytes were kept: the next run of the
// same command must still find the image's layout and give, byte for byte,
// what one uninterrupted run gives.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "patcher/layout.h"
#include "patcher/patch_set.h"
#include "patchset/builtin_patches.h"
#include "platform/memory_files.h"
#include "tests/test_util.h"
#include "run/patch_run.h"

namespace quillane {
namespace {

using test::Bytes;

constexpr const char* kRom = "ff6.smc";

struct Mode {
  const char* name;
  bool specific, all;
  bool equipOnly = false;  ///< "Only specific fixes" with "Equip fix" alone.
};

/// The keys the run of `mode` applies, in order.
std::vector<std::string> KeysOf(const Mode& mode) {
  if (mode.equipOnly) return {"equip"};
  if (mode.specific) return test::FixKeys();
  if (mode.all) return {"main", "all"};
  return {"main"};
}

TRunRequest StateOf(const Mode& mode) {
  return {kRom, KeysOf(mode), {}, {}};
}

/// `image` after one run of `mode`, without a backup.
Bytes RunOn(const Bytes& image, const Mode& mode) {
  MemoryFileSystem files;  // In memory, so that thousands of runs take seconds.
  files.Put(kRom, image);
  test::ScriptedDialogs dialogs;
  EXPECT_EQ(RunPatch(StateOf(mode), dialogs, files, BuiltinPatches()), TRunResult::Patched)
      << dialogs.last;
  return files.Bytes(kRom);
}

const PatchSet& Builtin() {
  static const PatchSet set(BuiltinPatches(), BuiltinPatchKeys());
  return set;
}

/// `image` with the first `count` records of the run of `mode` written at
/// `layout`, as a run cut there leaves them once every write was kept.
Bytes PartlyWritten(Bytes image, const Mode& mode, Layout layout, std::size_t count) {
  for (const std::string& key : KeysOf(mode)) {
    const ParsedPatch& patch = Builtin().Patch(key);
    for (const IpsRecord& r : patch.records) {
      if (count-- == 0) return image;
      const std::size_t start = static_cast<std::size_t>(r.offset + OffsetShift(layout));
      const std::size_t length = r.isRun ? r.count : r.size;
      if (image.size() < start + length) image.resize(start + length, 0);
      for (std::size_t i = 0; i < length; ++i) {
        image[start + i] = r.isRun ? r.value : patch.data[r.dataIndex + i];
      }
    }
  }
  return image;
}

std::size_t RecordsOf(const Mode& mode) {
  std::size_t count = 0;
  for (const std::string& key : KeysOf(mode)) {
    count += Builtin().Patch(key).records.size();
  }
  return count;
}

/// How many records the run of `mode` writes before its first that
/// reaches past `size` at `layout`: what a run has on the disk, pushed,
/// when it starts to grow the file.
std::size_t RecordsBeforeGrowth(const Mode& mode, Layout layout, std::size_t size) {
  std::size_t count = 0;
  for (const std::string& key : KeysOf(mode)) {
    for (const IpsRecord& r : Builtin().Patch(key).records) {
      const std::int64_t end = static_cast<std::int64_t>(r.offset) + OffsetShift(layout) +
                               (r.isRun ? r.count : r.size);
      if (end > static_cast<std::int64_t>(size)) return count;
      ++count;
    }
  }
  return count;
}

/// The sizes a cut can leave between `from` and `to`: a sample of the 4 KiB
/// page boundaries (every one where the file grows little), every bank
/// boundary and every bank boundary and a header, and the two ends.
std::vector<std::size_t> SizesBetween(std::size_t from, std::size_t to) {
  const std::size_t stride = to - from > (256u << 10) ? 4 * 4096 : 4096;
  std::vector<std::size_t> sizes = {from, to};
  for (std::size_t page = (from / 4096 + 1) * 4096; page < to; page += stride) sizes.push_back(page);
  for (std::size_t bank = (from / 32768) * 32768; bank < to; bank += 32768) {
    for (std::size_t size : {bank, bank + 512}) {
      if (size > from && size < to) sizes.push_back(size);
    }
  }
  return sizes;
}

/// `written` grown to `result`'s size, each byte past `before`'s end that
/// `written` holds as zero (no record put anything there yet, or none
/// does) holding an old byte instead, as a disk that does not zero what a
/// file grows into may leave it.
Bytes WithOldBytes(Bytes written, const Bytes& before, const Bytes& result) {
  written.resize(result.size(), 0);
  const Bytes old = test::Pattern(result.size(), 77);
  for (std::size_t at = before.size(); at < written.size(); ++at) {
    if (written[at] == 0) written[at] = old[at] != 0 ? old[at] : 0x5A;
  }
  return written;
}

struct Start {
  const char* name;
  Layout layout;
  bool grownByEquip;
};

void PrintTo(const Mode& mode, std::ostream* os) {
  *os << mode.name;
}
void PrintTo(const Start& start, std::ostream* os) {
  *os << start.name;
}

class TornSizeTest : public ::testing::TestWithParam<std::tuple<Mode, Start>> {};

TEST_P(TornSizeTest, TheSameCommandAgainGivesTheUninterruptedResult) {
  const auto& [mode, start] = GetParam();
  Bytes clean = test::Pattern(test::kHeaderedSize, 31);
  if (start.layout == Layout::NoCopierHeader) clean.erase(clean.begin(), clean.begin() + 512);
  ASSERT_NE(clean.back(), 0);  // The image's own data end where the file does.
  const Bytes before = start.grownByEquip ? RunOn(clean, Mode{"equip", true, false, true}) : clean;
  if (start.grownByEquip && !mode.specific && !mode.all) {
    // The translation alone would write over part of the Equip fix: the run
    // is refused, so no run of it is ever cut.
    MemoryFileSystem files;
    files.Put(kRom, before);
    test::ScriptedDialogs dialogs;
    EXPECT_EQ(RunPatch(StateOf(mode), dialogs, files, BuiltinPatches()), TRunResult::Failed);
    EXPECT_NE(dialogs.last.find("holds the Equip fix"), std::string::npos) << dialogs.last;
    EXPECT_EQ(files.Bytes(kRom), before);
    return;
  }
  const Bytes result = RunOn(before, mode);

  // What a cut can leave: the whole result, records written up to a point,
  // or nothing of what was written but the file's growth, each at any size;
  // and the same with old bytes in the growth (what the disk held there
  // before), where the file grew. (A run pushes what it wrote inside the
  // image before it grows it, so old bytes come only after those records:
  // the layout is never left to a size cut short and bytes past it that
  // are neither the image's nor zeros.)
  const Bytes partly = PartlyWritten(before, mode, start.layout, RecordsOf(mode) * 3 / 4);
  const std::pair<const char*, Bytes> written[] = {
      {"whole run", result},
      {"three quarters of the records", partly},
      {"only the growth", Bytes(result.size(), 0)},
      {"the whole run, old bytes where the growth has no record", WithOldBytes(result, before, result)},
      {"three quarters of the records, old bytes in the rest of the growth",
       WithOldBytes(partly, before, result)},
      {"the records before the first past the end, old bytes past it",
       WithOldBytes(PartlyWritten(before, mode, start.layout,
                                  RecordsBeforeGrowth(mode, start.layout, before.size())),
                    before, result)}};
  int states = 0, misleading = 0;
  for (const auto& [what, after] : written) {
    const bool growthOnly = &after == &written[2].second;
    for (const std::size_t size : SizesBetween(before.size(), after.size())) {
      Bytes torn(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(size));
      if (growthOnly) std::copy(before.begin(), before.end(), torn.begin());
      const std::optional<Layout> bySize = LayoutBySize(size);
      misleading += bySize && *bySize != start.layout;
      ASSERT_EQ(RunOn(torn, mode), result) << what << ", cut to " << size << " bytes";
      ++states;
    }
  }
  std::cout << "[ torn ] " << states << " cut states run again, " << misleading
            << " of them at a size that tells the other layout\n";
  if (result.size() > before.size() + 32768) {
    EXPECT_GT(misleading, 0);  // The premise holds: the size alone would mislead.
  }
}

INSTANTIATE_TEST_SUITE_P(
    ModesAndImages, TornSizeTest,
    ::testing::Combine(
        ::testing::Values(Mode{"All", false, true}, Mode{"NoFixes", false, false},
                          Mode{"Specific", true, false}, Mode{"EquipAlone", true, false, true}),
        ::testing::Values(Start{"Headered", Layout::CopierHeader, false},
                          Start{"Headerless", Layout::NoCopierHeader, false},
                          Start{"HeaderedGrownByEquip", Layout::CopierHeader, true},
                          Start{"HeaderlessGrownByEquip", Layout::NoCopierHeader, true})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace quillane
