// The crash file system gives the states a power cut can leave, harsh ones
// included: the crash-safety test is only as strong as these.
#include "tests/crash_file_system.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <set>

namespace quillane::test {
namespace {

/// The states a cut now leaves, with many drawn at random.
std::vector<Disk> ManyStates(const CrashFileSystem& files) {
  std::mt19937_64 random(7);
  return files.StatesAfterCut(2000, random);
}

Bytes Filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

TEST(CrashFileSystemTest, AGrownFileIsFoundAtAnySizeFromItsPushedOneWithLostPagesZeroOrOld) {
  CrashFileSystem files(DiskOf({{"a", Filled(1000, 1)}}));
  std::unique_ptr<File> file = files.OpenReadWrite("a");
  file->WriteAt(1000, Filled(9000, 2));   // Grows into a third page, ends at 10000.
  file->WriteAt(10000, Filled(100, 3));   // Ends at 10100.

  std::set<std::size_t> sizes;
  bool lostPageReadsZero = false, lostPageReadsOld = false;
  for (const Disk& disk : ManyStates(files)) {
    const Bytes bytes = disk.at("a").ToBytes();
    sizes.insert(bytes.size());
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.begin() + 1000, Filled(1000, 1).begin()));
    // The page that held the pushed bytes keeps its zeros past them; each
    // sector of the pages the file grew into holds written bytes, zeros,
    // or old bytes that are neither.
    for (std::size_t at = 1000; at < std::min<std::size_t>(bytes.size(), 4096); ++at) {
      ASSERT_TRUE(bytes[at] == 0 || bytes[at] == 2) << at;
    }
    for (std::size_t sector = 4096; sector < bytes.size(); sector += 512) {
      const auto begin = bytes.begin() + sector;
      const auto end = bytes.begin() + std::min<std::size_t>(bytes.size(), sector + 512);
      // A version of the sector: 2 up to 10000, then 3 or (before the
      // second write) 0.
      bool written = true;
      for (auto at = begin; at != end; ++at) {
        const std::size_t offset = static_cast<std::size_t>(at - bytes.begin());
        written &= offset < 10000 ? *at == 2 : *at == 3 || *at == 0;
      }
      const bool zero = std::all_of(begin, end, [](std::uint8_t b) { return b == 0; });
      const bool old = !written && std::none_of(begin, end, [](std::uint8_t b) { return b == 0; });
      ASSERT_TRUE(written || zero || old) << sector;
      if (bytes.size() == 10100 && sector == 4096) {
        lostPageReadsZero |= zero;
        lostPageReadsOld |= old;
      }
    }
  }
  // The pushed size, the page boundaries between, where each write ended.
  EXPECT_EQ(sizes, (std::set<std::size_t>{1000, 4096, 8192, 10000, 10100}));
  EXPECT_TRUE(lostPageReadsZero);
  EXPECT_TRUE(lostPageReadsOld);

  file->CommitToDisk();
  for (const Disk& disk : ManyStates(files)) ASSERT_EQ(disk.at("a").size(), 10100u);
}

/// Which of a grown file's pages a state kept: 'k' kept, 'z' lost as zeros,
/// 'o' lost as old bytes, 'd' its pushed bytes; and its size.
std::string PagesOf(const PagedBytes& file, std::uint8_t written) {
  const Bytes bytes = file.ToBytes();
  std::string pages;
  for (std::size_t page = 0; page < bytes.size(); page += 4096) {
    const auto begin = bytes.begin() + page;
    const auto end = bytes.begin() + std::min<std::size_t>(bytes.size(), page + 4096);
    auto all = [&](std::uint8_t value) {
      return std::all_of(begin, end, [&](std::uint8_t b) { return b == value; });
    };
    pages += all(written) ? 'k' : all(0) ? 'z' : all(1) ? 'd' : 'o';
  }
  return pages + " " + std::to_string(bytes.size());
}

TEST(CrashFileSystemTest, AGrownFileIsCutInsideAndPastItsPushedSizeWithoutDrawing) {
  // Pushed at two pages; then both rewritten and the file grown past the
  // first 32 KiB.
  CrashFileSystem files(DiskOf({{"a", Filled(8192, 1)}}));
  std::unique_ptr<File> file = files.OpenReadWrite("a");
  file->WriteAt(0, Filled(40960, 9));

  std::mt19937_64 random(7);
  std::set<std::string> states;
  for (const Disk& disk : files.StatesAfterCut(0, random)) states.insert(PagesOf(disk.at("a"), 9));
  const std::string kept = "kkkkkkkkkk 40960";
  for (const std::string& state : {
           // Inside lost, past kept, and the reverse, at the current size.
           std::string("ddkkkkkkkk 40960"), std::string("kkoooooooo 40960"),
           // At the first page past the pushed size, and the first 32 KiB.
           std::string("ddk 12288"), std::string("kko 12288"), std::string("ddkkkkkk 32768"),
           std::string("kkoooooo 32768"),
           // Everything lost, as old bytes, at each of those sizes.
           std::string("ddoooooooo 40960"), std::string("ddo 12288"), std::string("ddoooooo 32768"),
           // and as zeros, the extreme.
           std::string("ddzzzzzzzz 40960"), kept}) {
    EXPECT_TRUE(states.count(state)) << state << " among " << ::testing::PrintToString(states);
  }
}

TEST(CrashFileSystemTest, EachFileIsLostAloneAndKeptAloneWithoutDrawing) {
  CrashFileSystem files(DiskOf({{"a", Filled(4096, 1)}, {"b", Filled(4096, 1)}}));
  std::unique_ptr<File> a = files.OpenReadWrite("a"), b = files.OpenReadWrite("b");
  for (std::size_t page = 0; page < 20; ++page) {  // Too many pages for each alone.
    a->WriteAt(page * 4096, Filled(4096, 7));
    b->WriteAt(page * 4096, Filled(4096, 8));
  }
  std::mt19937_64 random(7);
  std::set<std::pair<std::string, std::string>> states;
  for (const Disk& disk : files.StatesAfterCut(0, random)) {
    states.insert({PagesOf(disk.at("a"), 7).substr(0, 3), PagesOf(disk.at("b"), 8).substr(0, 3)});
  }
  EXPECT_TRUE(states.count({"dzz", "kkk"})) << "a lost, b kept";
  EXPECT_TRUE(states.count({"kkk", "dzz"})) << "a kept, b lost";
  EXPECT_TRUE(states.count({"doo", "kkk"})) << "a lost to old bytes, b kept";
  EXPECT_TRUE(states.count({"kkk", "doo"})) << "a kept, b lost to old bytes";
}

TEST(CrashFileSystemTest, APageWrittenOftenHoldsAnyVersionOrIsTornAtSectors) {
  CrashFileSystem files(DiskOf({{"a", Filled(4096, 0)}}));
  std::unique_ptr<File> file = files.OpenReadWrite("a");
  for (std::uint8_t version = 1; version <= 3; ++version) file->WriteAt(0, Filled(4096, version));

  std::set<std::uint8_t> whole;  // Versions found in a page not torn.
  bool torn = false;
  for (const Disk& disk : ManyStates(files)) {
    const Bytes bytes = disk.at("a").ToBytes();
    for (std::size_t sector = 0; sector < 8; ++sector) {
      const auto begin = bytes.begin() + sector * 512;
      ASSERT_TRUE(std::all_of(begin, begin + 512, [&](std::uint8_t b) { return b == *begin; }))
          << "a sector is written whole";
    }
    if (std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == bytes[0]; })) {
      whole.insert(bytes[0]);
    } else {
      torn = true;
    }
  }
  EXPECT_EQ(whole, (std::set<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_TRUE(torn);
}

TEST(CrashFileSystemTest, AFlushKeepsOnlyItsOwnFoldersNames) {
  CrashFileSystem files(DiskOf({}));
  TempFile inA = files.CreateTemporaryBeside("a/x", 0644);
  TempFile inB = files.CreateTemporaryBeside("b/y", 0644);
  inA.file.reset();
  inB.file.reset();
  ASSERT_NO_THROW(files.Replace(inA.path, "a/x"));
  files.SyncFolderOf("b/y");

  const Disk nothing = files.StateKeepingNothingUnflushed();
  EXPECT_EQ(nothing.count(inB.path), 1u) << "b's flush keeps b's new name";
  EXPECT_EQ(nothing.count(inA.path) + nothing.count("a/x"), 0u) << "and none of a's";

  std::set<std::string> seenInA;  // Each state's names in a, in order made.
  for (const Disk& disk : ManyStates(files)) {
    ASSERT_EQ(disk.count(inB.path), 1u);
    seenInA.insert(disk.count("a/x") ? "moved" : disk.count(inA.path) ? "created" : "none");
  }
  EXPECT_EQ(seenInA, (std::set<std::string>{"none", "created", "moved"}));

  files.FlushFolder("a");
  EXPECT_EQ(files.StateKeepingNothingUnflushed().count("a/x"), 1u);
}

TEST(CrashFileSystemTest, AMovedNameHoldsTheFileOnlyOnceTheFileIsPushedAfterTheMove) {
  const Bytes data = Filled(5000, 7);
  for (const bool pushedAfter : {false, true}) {
    CrashFileSystem files(DiskOf({{"x", Filled(100, 1)}}));
    TempFile temp = files.CreateTemporaryBeside("x", 0644);
    temp.file->Write(data);
    temp.file->CommitToDisk();
    if (pushedAfter) {
      files.MoveIntoPlace(temp, "x");
    } else {
      temp.file.reset();
      files.Replace(temp.path, "x");
    }
    files.SyncFolderOf("x");
    // As FAT leaves it: the folder's flush alone puts an empty entry there.
    EXPECT_EQ(files.StateKeepingNothingUnflushed().at("x").ToBytes(),
              pushedAfter ? data : Bytes())
        << pushedAfter;
  }
}

TEST(CrashFileSystemTest, TheSystemsMoveOrdersEachPutTheMovedFileWhole) {
  const Bytes data = Filled(5000, 7);
  const struct {
    MoveOrder order;
    std::vector<std::string> operations;  ///< After the copy's push.
  } orders[] = {
      {MoveOrder::Posix, {"move to x", "push to the disk x", "flush the folder of x"}},
      {MoveOrder::Windows, {"move to x", "push to the disk x", "flush the folder of x"}},
  };
  for (const auto& [order, expected] : orders) {
    CrashFileSystem files(DiskOf({{"x", Filled(100, 1)}}));
    files.SetMoveOrder(order);
    std::vector<std::string> operations;
    bool closedAtMove = false;
    TempFile temp = files.CreateTemporaryBeside("x", 0644);
    temp.file->Write(data);
    temp.file->CommitToDisk();
    files.SetObserver([&] {
      std::string what = files.LastOperation();
      operations.push_back(what);
      if (what.starts_with("move")) closedAtMove = temp.file == nullptr;
    });
    files.MoveIntoPlace(temp, "x");
    files.SyncFolderOf("x");
    EXPECT_EQ(operations, expected) << static_cast<int>(order);
    EXPECT_EQ(closedAtMove, order == MoveOrder::Windows) << "the Windows move closes the copy first";
    EXPECT_EQ(temp.file, nullptr);
    EXPECT_EQ(files.StateKeepingNothingUnflushed().at("x").ToBytes(), data)
        << static_cast<int>(order);
  }
}

TEST(CrashFileSystemTest, EachPageIsLostAloneAndKeptAloneWithoutDrawing) {
  CrashFileSystem files(DiskOf({{"a", Filled(3 * 4096, 0)}}));
  std::unique_ptr<File> file = files.OpenReadWrite("a");
  for (std::size_t page = 0; page < 3; ++page) file->WriteAt(page * 4096, Filled(4096, 1));

  std::mt19937_64 random(7);
  using Firsts = std::array<std::uint8_t, 3>;  // Each page's first byte.
  std::set<Firsts> pages;
  for (const Disk& disk : files.StatesAfterCut(0, random)) {
    const Bytes bytes = disk.at("a").ToBytes();
    pages.insert(Firsts{bytes[0], bytes[4096], bytes[8192]});
  }
  const std::set<Firsts> expected{{{0, 0, 0}}, {{1, 1, 1}}, {{0, 1, 1}}, {{1, 0, 1}},
                                  {{1, 1, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}};
  EXPECT_EQ(pages, expected);
}

}  // namespace
}  // namespace quillane::test
