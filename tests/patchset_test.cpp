// The patch set the build embeds: each item's size and records, where the
// fixes write, how MAIN covers the expanded ROM, and what applying the
// patches to a 3 MiB image gives. Nothing here depends on the stand-in's
// bytes, so the same checks hold for the product's own patch files.
#include "patchset/builtin_patches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "patcher/ips.h"
#include "patcher/patcher.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;

// Offsets here count from the start of the file, copier header included, so each lies 0x200 above
// its place in the ROM: 0x300200 is 3 MiB plus 512 bytes, and 0x400200 is 4 MiB plus 512.
constexpr std::uint32_t kHeaderEnd = 0x200;
constexpr std::uint32_t kExpansionStart = 0x300200;
constexpr std::uint32_t kExpansionEnd = 0x400200;
constexpr std::size_t kMainSize = 402386;
// The run ends, exclusive, at 0x31BA0E + 754 = 0x31BD00. The 59 bytes at 0x31BC00 end at 0x31BC3B,
// so they fall inside it with 498 bytes before them and 197 after.
constexpr std::uint32_t kZeroRunOffset = 0x31BA0E;
constexpr std::uint32_t kZeroRunCount = 754;
constexpr std::uint32_t kEquipExpansionOffset = 0x31BC00;
constexpr std::uint32_t kEquipExpansionSize = 59;


/// A built-in patch with its records.
struct Patch {
  Bytes bytes;
  // A literal's dataIndex points into `bytes`, so the records are of use only together with the
  // bytes they were parsed from.
  std::vector<IpsRecord> records;
};

Patch LoadPatch(const std::string& key) {
  Patch patch{BuiltinPatches().Load(key), {}};
  patch.records = ParseIps(patch.bytes, key);
  return patch;
}

std::uint32_t Length(const IpsRecord& r) {
  return r.isRun ? r.count : r.size;
}
// Exclusive: the offset of the first byte after the record, so two records that touch have End(a)
// == b.offset.
std::uint32_t End(const IpsRecord& r) {
  return r.offset + Length(r);
}

/// Where the "EOF" marker lies: just past the last record.
std::size_t MarkerPosition(const std::vector<IpsRecord>& records) {
  // The count starts after the five bytes of "PATCH". A literal takes 3 bytes of offset, 2 of size
  // and its data; a run takes 3 of offset, 2 of zero size, 2 of count and 1 of value. For CAYENNE,
  // one literal of one byte, that is 5 + 5 + 1 = 11, and "EOF" brings the file to 14.
  std::size_t position = 5;
  for (const IpsRecord& r : records) position += r.isRun ? 8 : 5 + r.size;
  return position;
}

// The range isn't checked: from + count must not pass the end of `bytes`, so callers establish the
// size first.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// ------------------------------------------------------- each item's shape

struct ItemShape {
  const char* key;
  std::size_t size;
  int literals;
  int runs;
};

void PrintTo(const ItemShape& item, std::ostream* os) {
  *os << item.key;
}

class PatchsetItemTest : public ::testing::TestWithParam<ItemShape> {};

TEST_P(PatchsetItemTest, HasItsSizeRecordsAndPlainIpsFraming) {
  const ItemShape& item = GetParam();
  const Patch patch = LoadPatch(item.key);
  // Fatal, since the slices below rely on the size being the expected one.
  ASSERT_EQ(patch.bytes.size(), item.size);
  EXPECT_EQ(Slice(patch.bytes, 0, 5), (Bytes{'P', 'A', 'T', 'C', 'H'}));
  // "EOF" right after the last record and nothing after it. A record at
  // offset 0x454F46 would end the parse early and fail this too.
  const std::size_t marker = MarkerPosition(patch.records);
  EXPECT_EQ(marker + 3, item.size);
  // The marker is capped at size - 3 so that a wrong record count, already reported above, can't
  // make the slice read past the end.
  EXPECT_EQ(Slice(patch.bytes, std::min(marker, item.size - 3), 3), (Bytes{'E', 'O', 'F'}));

  const auto runs = std::count_if(patch.records.begin(), patch.records.end(),
                                  [](const IpsRecord& r) { return r.isRun; });
  EXPECT_EQ(static_cast<int>(patch.records.size()) - runs, item.literals);
  EXPECT_EQ(runs, item.runs);
  for (const IpsRecord& r : patch.records) {
    EXPECT_GE(r.offset, kHeaderEnd) << "a record writes into the copier header";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, PatchsetItemTest,
    ::testing::Values(ItemShape{"MAIN", kMainSize, 1114, 689}, ItemShape{"ALL", 307, 12, 0},
                      ItemShape{"CAYENNE", 14, 1, 0}, ItemShape{"EQUIP", 129, 6, 0},
                      ItemShape{"EVADE", 29, 2, 0}, ItemShape{"RIPPLE", 86, 2, 0},
                      ItemShape{"VANISH", 81, 1, 0}),
    [](const auto& info) { return std::string(info.param.key); });

// ------------------------------------------------------------ the fixes

struct Place {
  std::uint32_t offset;
  std::uint32_t size;
  // Needed to compare whole vectors of places in one expectation.
  bool operator==(const Place&) const = default;
};

// Lets a failed comparison print a place as, say, "0x24e79 (1)". std::dec puts the stream back to
// decimal for the size and whatever is printed next.
std::ostream& operator<<(std::ostream& os, const Place& p) {
  return os << std::hex << "0x" << p.offset << std::dec << " (" << p.size << ")";
}

struct FixShape {
  const char* key;
  // In the order the patch file holds them; the test compares the sequence, not just the set.
  std::vector<Place> records;
};

void PrintTo(const FixShape& fix, std::ostream* os) {
  *os << fix.key;
}

class PatchsetFixTest : public ::testing::TestWithParam<FixShape> {};

TEST_P(PatchsetFixTest, WritesLiteralsAtItsOffsets) {
  std::vector<Place> places;
  // The loop's range is a member of the temporary Patch, which keeps the whole Patch alive until
  // the loop ends. Reaching the records through a function that returns a reference would not.
  for (const IpsRecord& r : LoadPatch(GetParam().key).records) {
    EXPECT_FALSE(r.isRun);
    places.push_back({r.offset, Length(r)});
  }
  EXPECT_EQ(places, GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(Fixes, PatchsetFixTest,
                         ::testing::Values(FixShape{"cayenne", {{0x024E79, 1}}},
                                           FixShape{"equip",
                                                    {{0x033AF0, 20},
                                                     {0x03A119, 3},
                                                     {0x03A138, 3},
                                                     {0x03A169, 3},
                                                     {0x03A17E, 3},
                                                     {kEquipExpansionOffset, kEquipExpansionSize}}},
                                           FixShape{"evade", {{0x022528, 1}, {0x02253B, 10}}},
                                           FixShape{"ripple", {{0x023DF1, 67}, {0x04756B, 1}}},
                                           FixShape{"vanish", {{0x022410, 68}}}),
                         [](const auto& info) { return std::string(info.param.key); });

/// A literal record as offset and bytes, whichever patch it came from.
using Written = std::pair<std::uint32_t, Bytes>;

std::vector<Written> Literals(const Patch& patch) {
  std::vector<Written> written;
  for (const IpsRecord& r : patch.records) {
    // A run is kept with no bytes. A literal has at least one, because a size of zero is what
    // marks a run, so a run in ALL can't compare equal to a fix's literal.
    written.emplace_back(r.offset, r.isRun ? Bytes{} : Slice(patch.bytes, r.dataIndex, r.size));
  }
  return written;
}

TEST(Patchset, AllHoldsExactlyTheFixesRecordsByAscendingOffset) {
  std::vector<Written> fixes;
  for (const std::string& key : test::FixKeys()) {
    for (Written& w : Literals(LoadPatch(key))) fixes.push_back(std::move(w));
  }
  // Only offsets are compared. Two records at one offset would land in either order, but the
  // overlap check below reports them.
  std::sort(fixes.begin(), fixes.end(),
            [](const Written& a, const Written& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < fixes.size(); ++i) {
    // Records may touch but not overlap. This is also what lets the fixes be applied in any order
    // with the same result.
    EXPECT_LE(fixes[i - 1].first + fixes[i - 1].second.size(), fixes[i].first)
        << "two fixes overlap at 0x" << std::hex << fixes[i].first;
  }
  // Stricter than writing the same bytes: ALL must split them into the same records. The fixes
  // interleave, for example RIPPLE's byte at 0x04756B comes between EQUIP's fifth and sixth
  // records.
  EXPECT_EQ(Literals(LoadPatch("all")), fixes);
}

// ----------------------------------------------------------------- MAIN

/// MAIN's records, parsed once for the tests of its layout.
const std::vector<IpsRecord>& MainRecords() {
  // A static, so the returned reference and iterators into it stay valid across tests.
  static const Patch main = LoadPatch("main");
  return main.records;
}

TEST(PatchsetMain, RecordsAscendWithoutOverlapping) {
  const std::vector<IpsRecord>& records = MainRecords();
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_LE(End(records[i - 1]), records[i].offset) << "record " << i;
  }
}

TEST(PatchsetMain, CoversTheExpansionWithoutAGap) {
  const std::vector<IpsRecord>& records = MainRecords();
  // The search relies on ascending offsets. A record that began below the expansion and ran into
  // it would be skipped here, and the offset check below would then fail, as the next record
  // couldn't start at 0x300200.
  auto first = std::find_if(records.begin(), records.end(),
                            [](const IpsRecord& r) { return r.offset >= kExpansionStart; });
  ASSERT_NE(first, records.end());
  EXPECT_EQ(records.end() - first, 1357);
  EXPECT_EQ(first->offset, kExpansionStart);
  std::uint32_t reached = kExpansionStart;
  for (auto r = first; r != records.end(); ++r) {
    EXPECT_EQ(r->offset, reached) << "gap or overlap in the expansion";
    // Carries on from this record's end even after a mismatch, so a single gap is reported once
    // and not again for each record after it.
    reached = End(*r);
  }
  EXPECT_EQ(reached, kExpansionEnd);
}

TEST(PatchsetMain, HasLongRecordsUpTo32768Bytes) {
  const std::vector<IpsRecord>& records = MainRecords();
  int longLiterals = 0, longRuns = 0;
  std::uint32_t longest = 0;
  for (const IpsRecord& r : records) {
    // The conditional yields the counter itself, so one increment serves both kinds. A record of
    // exactly kChunkSize bytes is not counted as long.
    if (Length(r) > kChunkSize) ++(r.isRun ? longRuns : longLiterals);
    longest = std::max(longest, Length(r));
  }
  EXPECT_EQ(longLiterals, 14);
  EXPECT_EQ(longRuns, 24);
  EXPECT_EQ(longest, 32768u);
}

TEST(PatchsetMain, ClearsTheStretchWhereEquipWrites) {
  const std::vector<IpsRecord>& records = MainRecords();
  auto run = std::find_if(records.begin(), records.end(),
                          [](const IpsRecord& r) { return r.offset == kZeroRunOffset; });
  ASSERT_NE(run, records.end());
  EXPECT_TRUE(run->isRun);
  EXPECT_EQ(run->count, kZeroRunCount);
  EXPECT_EQ(run->value, 0);
  // With the next check, EQUIP's record lies wholly within the run: 0x31BA0E <= 0x31BC00 and
  // 0x31BC3B <= 0x31BD00.
  EXPECT_LE(run->offset, kEquipExpansionOffset);
  EXPECT_LE(kEquipExpansionOffset + kEquipExpansionSize, End(*run));
}

// ------------------------------------------------------------- lookup

TEST(Patchset, KeysIgnoreLetterCase) {
  const Bytes stored = BuiltinPatches().Load("MAIN");
  ASSERT_EQ(stored.size(), kMainSize);
  for (const std::string key : {"main", "MAIN", "Main"}) {
    SCOPED_TRACE(key);
    // Both ways in are checked, the direct lookup and the patch source, against the bytes loaded
    // as "MAIN".
    std::span<const std::uint8_t> item = FindBuiltinResource(kPatchResourceType, key);
    EXPECT_TRUE(std::equal(item.begin(), item.end(), stored.begin(), stored.end()));
    EXPECT_EQ(BuiltinPatches().Load(key), stored);
  }
}

/// Expects `lookUp` to fail with "Resource <key> not found".
void ExpectNotFound(const std::string& key, const std::function<void()>& lookUp) {
  try {
    lookUp();
    ADD_FAILURE() << "found an item for \"" << key << '"';
  } catch (const Exception& error) {
    // The key must come back exactly as given, with its letter case and any trailing space.
    EXPECT_EQ(std::string(error.what()), "Resource " + key + " not found");
  }
}

TEST(Patchset, MissingKeysFailNamingTheKeyAsPassed) {
  // The near misses include a shortened key, a lengthened one and one with a trailing space: the
  // match is on the whole key, with nothing trimmed.
  for (const std::string key : {"mai", "Mainx", "all ", "Cyan", "IPS", "PATCH"}) {
    SCOPED_TRACE(key);
    ExpectNotFound(key, [&] { FindBuiltinResource(kPatchResourceType, key); });
    ExpectNotFound(key, [&] { BuiltinPatches().Load(key); });
  }
}

// ------------------------------------------------------ applied to files

/// A 3 MiB image with its header, and a fresh folder for patched copies of it.
class PatchsetApplyTest : public ::testing::Test {
 protected:
  /// A copy of `start` with the patches of `keys` applied in order, by one patcher.
  Bytes Apply(const Bytes& start, const std::vector<std::string>& keys) {
    // The counter gives each call its own file, so a test can patch the same start several ways
    // without one result disturbing another.
    const std::string path = dir.File("image" + std::to_string(copies++) + ".smc");
    test::WriteAll(path, start);
    test::ApplyPatches(path, keys, BuiltinPatches());
    return test::ReadAll(path);
  }

  test::TempDir dir;
  int copies = 0;
  const Bytes image = test::Pattern(test::kHeaderedSize);
};

TEST_F(PatchsetApplyTest, MainGrowsTheImageTo4MiBAndHeader) {
  EXPECT_EQ(Apply(image, {"main"}).size(), std::size_t{kExpansionEnd});
}

TEST_F(PatchsetApplyTest, EquipAloneGrowsTheImageToTheEndOfItsLastRecord) {
  // 0x31BC00 + 59 = 0x31BC3B. Only the size is checked, not what fills the space between the old
  // end and that record.
  EXPECT_EQ(Apply(image, {"equip"}).size(), std::size_t{0x31BC3B});
}

TEST_F(PatchsetApplyTest, MainThenAllLeavesEquipsBytesInsideTheClearedStretch) {
  // The order matters: MAIN's zero run covers EQUIP's stretch, so applying MAIN last would wipe
  // those bytes.
  const Bytes patched = Apply(image, {"main", "all"});
  ASSERT_EQ(patched.size(), std::size_t{kExpansionEnd});

  const Patch equip = LoadPatch("equip");
  const IpsRecord& last = equip.records.back();
  // Fatal, because the slices below assume that EQUIP's last record is the one in the expansion.
  ASSERT_EQ(last.offset, kEquipExpansionOffset);
  const Bytes equipBytes = Slice(equip.bytes, last.dataIndex, last.size);
  EXPECT_EQ(Slice(patched, kEquipExpansionOffset, kEquipExpansionSize), equipBytes);

  // 498 zeros must remain before EQUIP's bytes and 197 after them; with the 59 between, that is
  // the run's 754.
  const std::uint32_t before = kEquipExpansionOffset - kZeroRunOffset;
  const std::uint32_t after = kZeroRunOffset + kZeroRunCount - End(last);
  EXPECT_EQ(Slice(patched, kZeroRunOffset, before), Bytes(before, 0));
  EXPECT_EQ(Slice(patched, End(last), after), Bytes(after, 0));
}

struct FixOrder {
  // Becomes part of the test's name, so it must hold only letters and digits.
  const char* name;
  std::vector<std::string> keys;
};

void PrintTo(const FixOrder& order, std::ostream* os) {
  *os << order.name;
}

// Takes WithParamInterface and not TestWithParam, because PatchsetApplyTest already derives from
// ::testing::Test and a second such base would be ambiguous.
class PatchsetFixOrderTest : public PatchsetApplyTest,
                             public ::testing::WithParamInterface<std::tuple<FixOrder, bool>> {};

TEST_P(PatchsetFixOrderTest, AllGivesTheSameBytesAsTheFiveFixes) {
  const auto& [order, afterMain] = GetParam();
  // Both sides of the comparison start from these same bytes: the plain image, or the image
  // already expanded by MAIN.
  const Bytes start = afterMain ? Apply(image, {"main"}) : image;
  const Bytes all = Apply(start, {"all"});
  // Without this, the comparison below would also pass if neither ALL nor the fixes wrote
  // anything.
  EXPECT_FALSE(all == start) << "ALL changed nothing";
  EXPECT_TRUE(all == Apply(start, order.keys)) << "ALL differs from the fixes " << order.name;
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PatchsetFixOrderTest,
    ::testing::Combine(
        ::testing::Values(FixOrder{"Forward", test::FixKeys()},
                          FixOrder{"Reverse", {"vanish", "ripple", "evade", "equip", "cayenne"}},
                          FixOrder{"Shuffled", {"ripple", "cayenne", "vanish", "equip", "evade"}}),
        ::testing::Bool()),
    [](const auto& info) {
      // Gives names such as "ReverseAfterMain" and "ReverseOnImage"; three orders by two starts
      // make six distinct cases.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "AfterMain" : "OnImage");
    });

}  // namespace
}  // namespace quillane
