// The crash file system gives the states a power cut can leave, harsh ones
// included: the crash-safety test is only as strong as these.
#include "tests/crash_file_system.h"

#include <gtest/gtest.h>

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

TEST(CrashFileSystemTest, AGrownFileIsFoundAtAnySizeFromItsPushedOneWithLostPagesZero) {
  CrashFileSystem files(DiskOf({{"a", Filled(1000, 1)}}));
  std::unique_ptr<File> file = files.OpenReadWrite("a");
  file->WriteAt(1000, Filled(9000, 2));   // Grows into a third page, ends at 10000.
  file->WriteAt(10000, Filled(100, 3));   // Ends at 10100.

  std::set<std::size_t> sizes;
  bool lostPageReadsZero = false;
  for (const Disk& disk : ManyStates(files)) {
    const Bytes bytes = disk.at("a").ToBytes();
    sizes.insert(bytes.size());
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.begin() + 1000, Filled(1000, 1).begin()));
    for (std::size_t at = 1000; at < bytes.size(); ++at) {
      ASSERT_TRUE(bytes[at] == 0 || bytes[at] == (at < 10000 ? 2 : 3)) << at;
    }
    if (bytes.size() == 10100 && bytes[5000] == 0) lostPageReadsZero = true;
  }
  // The pushed size, the page boundaries between, where each write ended.
  EXPECT_EQ(sizes, (std::set<std::size_t>{1000, 4096, 8192, 10000, 10100}));
  EXPECT_TRUE(lostPageReadsZero);

  file->CommitToDisk();
  for (const Disk& disk : ManyStates(files)) ASSERT_EQ(disk.at("a").size(), 10100u);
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

TEST(CrashFileSystemTest, EachPageIsLostAloneAndKeptAloneWithoutDrawing) {
  CrashFileSystem files(DiskOf({{"a", Filled(3 * 4096, 0)}}));
  std::unique_ptr<File> file = files.OpenReadWrite("a");
  for (std::size_t page = 0; page < 3; ++page) file->WriteAt(page * 4096, Filled(4096, 1));

  std::mt19937_64 random(7);
  std::set<std::vector<std::uint8_t>> pages;  // Each state's pages, by their first byte.
  for (const Disk& disk : files.StatesAfterCut(0, random)) {
    const Bytes bytes = disk.at("a").ToBytes();
    pages.insert({bytes[0], bytes[4096], bytes[8192]});
  }
  const std::set<std::vector<std::uint8_t>> expected{
      {0, 0, 0}, {1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(pages, expected);
}

}  // namespace
}  // namespace quillane::test
