/*
 * Checks the backup made before patching, on files in a temporary folder. The fixture writes a
 * target image, and its helper opens, backs up and patches it in one go, giving back an error
 * message or an empty string. The file system object in the fixture lets a table of cases break
 * chosen steps, after which the target, the earlier backup and the folder's listing must be
 * unchanged.
 */
#include "patcher/backup.h"

#include <gtest/gtest.h>

#include "patcher/patcher.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteAll(target, original);
    patches.Add("p", test::PatchBuilder().Literal(0, {0xFF, 0xFF}).End());
  }

  /// Opens the target as a run does, backs it up through that handle, then
  /// applies "p" to it; gives the error's message if any.
  std::string PatchWithBackup() {
    try {
      const PatchSet set(patches, std::vector<std::string>{"p"});
      std::unique_ptr<File> image = files.OpenReadWrite(target);
      // Has to come before the patcher, which takes the handle over by move and leaves `image`
      // null.
      BackupFile(files, *image, backup);
      TPatcher patcher(std::move(image), target, set);
      patcher.ApplyPatch("p");
      return "";
    } catch (const Exception& error) {
      return error.what();
    }
  }

  // Declared first because the paths below are initialized from it.
  test::TempDir dir;
  std::string target = dir.File("ff6.smc");
  std::string backup = dir.File("ff6.smc.BAK");
  Bytes original = test::Pattern(200000);  // Several copy blocks.
  test::MemoryPatches patches;
  test::RecordingFileSystem files;
};

TEST_F(BackupTest, CopiesTheWholeFileToItsNameWithBakAppended) {
  EXPECT_EQ(PatchWithBackup(), "");
  EXPECT_EQ(ReadAll(backup), original);
  EXPECT_NE(ReadAll(target), original);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
}

TEST_F(BackupTest, ReplacesAnEarlierBackup) {
  // Ten bytes against the image's 200000, so a backup that was kept or only added to would not
  // compare equal.
  WriteAll(backup, Bytes(10, 1));
  EXPECT_EQ(PatchWithBackup(), "");
  EXPECT_EQ(ReadAll(backup), original);
}

TEST_F(BackupTest, AnEmptyFileBacksUpToAnEmptyFile) {
  // Replaces the pattern SetUp wrote. The patch must still succeed on the empty file, since the
  // helper reports both steps.
  WriteAll(target, {});
  EXPECT_EQ(PatchWithBackup(), "");
  EXPECT_TRUE(ReadAll(backup).empty());
}

struct BackupFailure {
  const char* name;
  void (*arrange)(test::RecordingFileSystem&);
  const char* message;  ///< "<backup>" stands for the backup's path.
};

// GoogleTest finds this by its name and prints the case's name instead of its raw bytes.
void PrintTo(const BackupFailure& c, std::ostream* os) {
  *os << c.name;
}

class FailedBackupTest : public BackupTest, public ::testing::WithParamInterface<BackupFailure> {};

TEST_P(FailedBackupTest, LeavesTheEarlierBackupTheTargetAndTheFolderAsTheyWere) {
  const Bytes earlier(321, 0x42);
  WriteAll(backup, earlier);
  GetParam().arrange(files);

  std::string expected = GetParam().message;
  // The temporary folder's path is known only at run time, so it is filled in here; 8 is the
  // length of "<backup>". "Stream read error" has no such mark and is compared as it is.
  if (const std::size_t at = expected.find("<backup>"); at != std::string::npos) {
    expected.replace(at, 8, backup);
  }
  EXPECT_EQ(PatchWithBackup(), expected);
  EXPECT_EQ(ReadAll(backup), earlier);
  // The error leaves the helper before the patcher is built, so no patch byte reaches the target.
  EXPECT_EQ(ReadAll(target), original);
  // An unfinished copy left under another name would show up here.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedBackupTest,
    ::testing::Values(
        BackupFailure{"WriteFailsHalfWay",
                      [](test::RecordingFileSystem& f) { f.failBackupWriteAfter = 100000; },
                      "Stream write error: Cannot write file <backup>: No space left on device"},
        BackupFailure{"NothingCanBeWritten",
                      [](test::RecordingFileSystem& f) { f.failBackupWriteAfter = 0; },
                      "Stream write error: Cannot write file <backup>: No space left on device"},
        BackupFailure{"ReadComesUpShort",
                      [](test::RecordingFileSystem& f) { f.failBackupRead = true; },
                      "Stream read error"},
        BackupFailure{"CopyCannotBeMovedIntoPlace",
                      [](test::RecordingFileSystem& f) { f.failReplace = true; },
                      "Cannot create file <backup>: Permission denied"},
        BackupFailure{"FolderCannotBeFlushed",
                      // Found before the copy, whose first write would fail.
                      [](test::RecordingFileSystem& f) {
                        f.failFolderOpen = "Permission denied";
                        // With both faults set, the message tells which step came first: a copy
                        // begun earlier would give "Stream write error" instead.
                        f.failBackupWriteAfter = 0;
                      },
                      "Cannot create file <backup>: Permission denied"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupTest, AMissingSourceIsReportedByItsName) {
  std::string missing = dir.File("none.smc");
  try {
    // Opening the source throws while the arguments are evaluated, so BackupFile's body is never
    // entered.
    BackupFile(files, *files.OpenReadWrite(missing), missing + ".BAK");
    FAIL() << "copied a missing file";
  } catch (const Exception& error) {
    EXPECT_EQ(error.what(), test::WithReason(error.what(), "Cannot open file " + missing,
                                             "No such file or directory"));
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc"}));
}

TEST_F(BackupTest, ABackupIntoAMissingFolderCannotBeCreated) {
  std::string elsewhere = dir.File("no-such-folder/ff6.smc.BAK");
  try {
    BackupFile(files, *files.OpenReadWrite(target), elsewhere);
    FAIL() << "created a file in a missing folder";
  } catch (const Exception& error) {
    // The folder is found missing when it is opened, with the system's reason.
    const std::string prefix = "Cannot create file " + elsewhere + ": ";
    // The system's wording of the reason can vary, so only the prefix is compared, and then that
    // some text follows it.
    EXPECT_EQ(std::string(error.what()).substr(0, prefix.size()), prefix);
    EXPECT_GT(std::string(error.what()).size(), prefix.size());
  }
}

TEST_F(BackupTest, TheSourceIsHeldExclusivelyAndALockedOneCannotBeCopied) {
  // Lives until the test ends, so the file is still held when the helper tries to open it.
  std::unique_ptr<File> holder = RealFileSystem().OpenReadWrite(target);
  const std::string message = PatchWithBackup();
  EXPECT_EQ(message, test::WithReason(message, "Cannot open file " + target,
                                      "it is being patched by another program"));
  // The helper's open fails before BackupFile is reached, so no backup may appear.
  EXPECT_FALSE(std::filesystem::exists(backup));
}

}  // namespace
}  // namespace quillane
