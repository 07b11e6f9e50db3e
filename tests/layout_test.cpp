// Whether an image has its copier header: by size where the size tells,
// by the patches already standing in it where it doesn't.
#include "patcher/layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <random>

#include "patcher/patch_status.h"
#include "patcher/patcher.h"
#include "patchset/builtin_patches.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

using test::kHeaderedSize;
using test::kBareSize;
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

#ifdef _WIN32
constexpr bool kSystemMaps = false;
#else
constexpr bool kSystemMaps = true;
#endif

TEST(Layout, ThePatchReachIsTheFilesStartWhetherMappedOrRead) {
  test::TempDir dir;
  const std::string path = dir.File("image.smc");
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, kHeaderedSize,
                                 static_cast<std::size_t>(kPatchReach) + 4097}) {
    const Bytes bytes = test::Pattern(size, 11);
    WriteAll(path, bytes);
    const Bytes start(bytes.begin(), bytes.begin() + std::min<std::size_t>(size, kPatchReach));
    // The real file maps it where the system's layer maps files (the
    // Windows layer reads); the recording file system's file only reads.
    {
      std::unique_ptr<File> real = RealFileSystem().OpenShared(path);
      EXPECT_EQ(real->MapStart(kPatchReach) != nullptr, kSystemMaps && size > 0) << size;
      const std::unique_ptr<HeldBytes> held = ReadPatchReach(*real);
      EXPECT_EQ(Bytes(held->Bytes().begin(), held->Bytes().end()), start) << size << " mapped";
    }
    test::RecordingFileSystem recording;
    std::unique_ptr<File> reading = recording.OpenReadWrite(path);
    ASSERT_EQ(reading->MapStart(kPatchReach), nullptr);
    const std::unique_ptr<HeldBytes> held = ReadPatchReach(*reading);
    EXPECT_EQ(Bytes(held->Bytes().begin(), held->Bytes().end()), start) << size << " read";
  }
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
      test::ApplyPatches(rom, {key}, BuiltinPatches(), OffsetShift(layout));
    }
    std::unique_ptr<File> file = RealFileSystem().OpenShared(rom);
    return DecideLayout(*file, Builtin());
  }

  /// Writes into `image` the records of `key` that `pick` takes (by their
  /// index and record), at `layout`'s offsets, as a cut run leaves them; a
  /// record past the end grows the image with zeros, as the applier does.
  static void WriteRecords(Bytes& image, const std::string& key, Layout layout,
                           const std::function<bool(std::size_t, const IpsRecord&)>& pick) {
    const ParsedPatch& patch = Builtin().Patch(key);
    for (std::size_t n = 0; n < patch.records.size(); ++n) {
      const IpsRecord& r = patch.records[n];
      if (!pick(n, r)) continue;
      const std::size_t start = static_cast<std::size_t>(r.offset + OffsetShift(layout));
      const std::size_t length = r.isRun ? r.count : r.size;
      if (image.size() < start + length) image.resize(start + length, 0);
      for (std::size_t i = 0; i < length; ++i) {
        image[start + i] = r.isRun ? r.value : patch.data[r.dataIndex + i];
      }
    }
  }

  /// The clean image of `layout` grown by EQUIP alone: a size that tells nothing.
  static Bytes Grown(Layout layout) {
    Bytes image = Clean(layout);
    WriteRecords(image, "equip", layout, [](std::size_t, const IpsRecord&) { return true; });
    return image;
  }

  /// The clean image of `layout` with a few bytes more: a size that tells nothing.
  static Bytes Ambiguous(Layout layout) {
    Bytes image = Clean(layout);
    image.resize(image.size() + 100, 0x5A);
    return image;
  }

  static Bytes Clean(Layout layout) {
    Bytes image = test::Pattern(kHeaderedSize, 21);
    if (layout == Layout::NoCopierHeader) image.erase(image.begin(), image.begin() + 512);
    return image;
  }

  static std::vector<PatchStatus> Statuses(const Bytes& image, Layout layout) {
    return PatchStatuses(image, WrittenBytes(Builtin(), OffsetShift(layout)));
  }

  /// The built-in set, parsed once for every test.
  static const PatchSet& Builtin() {
    static const PatchSet set(BuiltinPatches(), BuiltinPatchKeys());
    return set;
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

TEST_F(LayoutByContentTest, ZeroRunsStandingByChanceAreNoEvidence) {
  // EQUIP grows a headerless image with zeros, in which some of MAIN's runs
  // of zeros stand at the headered offsets.
  const Bytes grown = Grown(Layout::NoCopierHeader);
  const std::vector<PatchStatus> headered = Statuses(grown, Layout::CopierHeader);
  ASSERT_GT(headered[0].standing, 0u);
  EXPECT_EQ(Decide(grown), Layout::NoCopierHeader);
}

TEST_F(LayoutByContentTest, RunsOfOneValueInAStretchFilledWithItAreNoEvidence) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  const test::MemoryPatches patches(
      {{"main", test::PatchBuilder().Run(0x1000, 600, 0xFF).Literal(0x4000, data).End()}});
  Bytes image(40000, 0xFF);  // A size that tells nothing.
  std::copy(data.begin(), data.end(), image.begin() + 0x4000 - 512);
  WriteAll(rom, image);
  std::unique_ptr<File> file = RealFileSystem().OpenShared(rom);
  const std::string keys[] = {"main"};
  EXPECT_EQ(DecideLayout(*file, PatchSet(patches, keys)), Layout::NoCopierHeader);
}

TEST_F(LayoutByContentTest, AnInterruptedRunOnAnEquipGrownImageKeepsItsLayout) {
  // MAIN cut off just after its run of zeros that covers EQUIP's record at
  // 0x31BC00: no patch stands whole, but the records that stand tell.
  for (const Layout layout : {Layout::NoCopierHeader, Layout::CopierHeader}) {
    Bytes image = Grown(layout);
    ASSERT_EQ(LayoutBySize(image.size()), std::nullopt);
    WriteRecords(image, "main", layout, [](std::size_t, const IpsRecord& r) {
      return r.offset <= 0x31BA0E;
    });
    const auto equipRecord = image.begin() + 0x31BC00 + OffsetShift(layout);
    ASSERT_TRUE(std::all_of(equipRecord, equipRecord + 59, [](std::uint8_t b) { return b == 0; }));
    for (const PatchStatus& status : Statuses(image, layout)) {
      EXPECT_FALSE(status.Whole()) << status.key;
    }
    EXPECT_EQ(Decide(image), layout) << LayoutText(layout);
  }
}

TEST_F(LayoutByContentTest, PartlyAppliedRunsKeepTheirLayout) {
  // What a cut run can leave: MAIN's records written in order up to a point,
  // or only some of them, as when pages not yet flushed are lost.
  using Pick = std::function<bool(std::size_t, const IpsRecord&)>;
  const std::pair<const char*, Pick> picks[] = {
      {"first 20", [](std::size_t n, const IpsRecord&) { return n < 20; }},
      {"first half", [](std::size_t n, const IpsRecord&) { return n < 900; }},
      {"all but the last", [](std::size_t n, const IpsRecord&) { return n < 1802; }},
      {"every seventh", [](std::size_t n, const IpsRecord&) { return n % 7 == 3; }},
      {"one in ten at random", [](std::size_t n, const IpsRecord&) {
         return (n * 2654435761u >> 7) % 10 == 0;
       }},
      {"only those above 3 MiB", [](std::size_t, const IpsRecord& r) {
         return r.offset >= 0x300200;
       }}};
  for (const Layout layout : {Layout::NoCopierHeader, Layout::CopierHeader}) {
    const Bytes bases[] = {Grown(layout), Ambiguous(layout)};
    for (const Bytes& base : bases) {
      for (const auto& [name, pick] : picks) {
        Bytes image = base;
        WriteRecords(image, "main", layout, pick);
        if (LayoutBySize(image.size())) continue;  // The size tells; nothing to decide.
        EXPECT_EQ(Decide(image), layout)
            << LayoutText(layout) << ", " << base.size() << " bytes, " << name;
      }
    }
  }
}

TEST_F(LayoutByContentTest, AnyPagesOfACutRunOnAnEquipGrownImageKeepTheLayout) {
  // A run of MAIN then ALL cut after `cut` records, of which the disk kept
  // any 4 KiB pages (a seeded sample), with or without the file's growth.
  std::mt19937 random(13);
  constexpr std::size_t kMainRecords = 1803, kRecords = kMainRecords + 12, kPage = 4096;
  int states = 0;
  for (const Layout layout : {Layout::NoCopierHeader, Layout::CopierHeader}) {
    const Bytes grown = Grown(layout);
    for (std::size_t cut = 0; cut <= kRecords; cut += 302) {
      Bytes after = grown;
      WriteRecords(after, "main", layout, [&](std::size_t n, const IpsRecord&) { return n < cut; });
      WriteRecords(after, "all", layout,
                   [&](std::size_t n, const IpsRecord&) { return kMainRecords + n < cut; });
      for (const double kept : {0.1, 0.5, 0.9}) {
        for (const bool grew : {false, true}) {
          Bytes image = grown;
          image.resize(grew ? after.size() : grown.size(), 0);
          for (std::size_t page = 0; page < image.size(); page += kPage) {
            if (!std::bernoulli_distribution(kept)(random)) continue;
            const std::size_t end = std::min(image.size(), page + kPage);
            std::copy(after.begin() + page, after.begin() + end, image.begin() + page);
          }
          const std::optional<Layout> bySize = LayoutBySize(image.size());
          EXPECT_TRUE(!bySize || *bySize == layout) << image.size();
          EXPECT_EQ(Decide(image), layout) << LayoutText(layout) << ", cut after " << cut
                                           << " records, pages kept " << kept << ", grew " << grew;
          ++states;
        }
      }
    }
  }
  std::cout << "[ layout ] " << states << " states of cut runs decided\n";
}

}  // namespace
}  // namespace quillane
