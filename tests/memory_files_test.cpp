// The in-memory files the browser page runs on keep the disk's rules that
// the patch run relies on: who may open a file, and what a move does.
#include <gtest/gtest.h>

#include "platform/memory_files.h"

namespace quillane {
namespace {

// Gives a brace list a call's parentheses: the preprocessor splits macro arguments at commas
// inside braces but not inside parentheses, so EXPECT_EQ can take Bytes({1, 2}) as it stands.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint8_t> bytes) { return bytes; }

TEST(MemoryFiles, AWriterExcludesEveryOtherOpenerAndReadersExcludeWriters) {
  MemoryFileSystem files;
  files.Put("ff6.smc", Bytes({1, 2, 3}));
  {
    // The handle is the lock: it lasts until the block closes, which is what lets the readers
    // below open the file.
    auto writer = files.OpenReadWrite("ff6.smc");
    EXPECT_THROW(files.OpenReadWrite("ff6.smc"), Exception);
    EXPECT_THROW(files.OpenShared("ff6.smc"), Exception);
  }
  {
    auto first = files.OpenShared("ff6.smc");
    auto second = files.OpenShared("ff6.smc");
    // Two readers share the file, yet either one is enough to keep a writer out.
    EXPECT_THROW(files.OpenReadWrite("ff6.smc"), Exception);
  }
  EXPECT_NO_THROW(files.OpenReadWrite("ff6.smc"));  // Every lock went with its file.
  EXPECT_THROW(files.OpenShared("missing.smc"), Exception);
  EXPECT_FALSE(files.FileExists(""));
}

TEST(MemoryFiles, ReadsAndWritesAtAnyPlace) {
  MemoryFileSystem files;
  files.Put("ff6.smc", Bytes({1, 2, 3, 4}));
  auto file = files.OpenReadWrite("ff6.smc");
  std::vector<std::uint8_t> buffer(8, 0xEE);
  // The buffer is larger than what is left: from offset 2 of 4 bytes only two can be read, and the
  // count says so.
  EXPECT_EQ(file->ReadAt(2, buffer), 2u);
  EXPECT_EQ(buffer[0], 3);
  // A read that starts past the end gives 0 and does not throw.
  EXPECT_EQ(file->ReadAt(9, buffer), 0u);
  file->WriteAt(6, Bytes({9}));  // Past the end: the file grows, zeros between.
  EXPECT_EQ(file->Size(), 7u);
  EXPECT_EQ(files.Bytes("ff6.smc"), Bytes({1, 2, 3, 4, 0, 0, 9}));
}

TEST(MemoryFiles, ATemporaryFileMovesOverItsTarget) {
  MemoryFileSystem files;
  files.Put("ff6.smc", Bytes({1}));
  TempFile first = files.CreateTemporaryBeside("ff6.smc", 0666);
  TempFile second = files.CreateTemporaryBeside("ff6.smc", 0666);
  EXPECT_NE(first.path, second.path);
  // The copy is locked from the moment it is made, not from its first write.
  EXPECT_THROW(files.OpenShared(first.path), Exception);  // Its creator holds it.
  first.file->Write(Bytes({7, 8}));
  first.file.reset();
  files.Replace(first.path, "ff6.smc");
  EXPECT_FALSE(files.FileExists(first.path));
  EXPECT_EQ(files.Bytes("ff6.smc"), Bytes({7, 8}));
  // A move whose source is missing throws and leaves the target alone: the size below is still 2.
  EXPECT_THROW(files.Replace("missing", "ff6.smc"), Exception);
  EXPECT_TRUE(files.SameFile("ff6.smc", "ff6.smc"));
  EXPECT_FALSE(files.SameFile("ff6.smc", second.path));
  EXPECT_EQ(files.FileSize("ff6.smc"), 2u);
  // A missing file has size 0, so a size alone does not tell it from an empty one.
  EXPECT_EQ(files.FileSize("missing"), 0u);
}

TEST(MemoryFiles, ALeftoverCopyIsFoundForItsFileAndRemovedOnlyWhenNobodyHoldsIt) {
  MemoryFileSystem files;
  TempFile live = files.CreateTemporaryBeside("roms/ff6.smc.BAK", 0666);
  TempFile left = files.CreateTemporaryBeside("roms/ff6.smc.BAK", 0666);
  // Letting the handle go without a move or a removal leaves what a killed run would; the other
  // copy keeps its handle to the end.
  left.file.reset();
  files.Put("ff6.smc.BAK.tmp-quillane-0-5", Bytes({1}));         // Another folder's.
  files.Put("roms/x/ff6.smc.BAK.tmp-quillane-0-6", Bytes({1}));  // A folder below.
  files.Put("roms/ff6.smc.tmp-quillane-0-7", Bytes({1}));        // Another file's.
  EXPECT_EQ(files.LeftoverTemporaries("roms/ff6.smc.BAK"),
            (std::vector<std::string>{live.path, left.path}));
  // A held copy gives false, not an exception, so a caller can pass over it.
  EXPECT_FALSE(files.RemoveLeftover(live.path));
  {
    auto reader = files.OpenShared(left.path);
    EXPECT_FALSE(files.RemoveLeftover(left.path));
  }
  EXPECT_TRUE(files.RemoveLeftover(left.path));
  EXPECT_FALSE(files.FileExists(left.path));
  EXPECT_TRUE(files.FileExists(live.path));
}

TEST(MemoryFiles, AReadForComparingSaysWhyItCannotOpen) {
  MemoryFileSystem files;
  files.Put("ff6.smc.BAK", Bytes({1, 2}));
  EXPECT_EQ(files.OpenToRead("ff6.smc.BAK")->Size(), 2u);
  // Stays open through the loop, which is why the first path fails as in use while the second
  // fails as missing.
  auto writer = files.OpenReadWrite("ff6.smc.BAK");
  for (const auto& [path, message] :
       {std::pair{"ff6.smc.BAK", "Cannot read file ff6.smc.BAK: It is open in another program"},
        std::pair{"none.BAK", "Cannot read file none.BAK: No such file"}}) {
    try {
      files.OpenToRead(path);
      // Reached only when nothing was thrown; without it an open that succeeds would pass
      // unnoticed.
      ADD_FAILURE() << path << " opened";
    } catch (const Exception& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

}  // namespace
}  // namespace quillane
