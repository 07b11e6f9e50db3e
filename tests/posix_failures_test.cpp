// Failures that only real files show: permissions, another process holding
// the target, a write the system refuses. Each case that changes the
// process (its user, its file-size limit) runs in a child of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "patcher/patcher.h"
#include "tests/test_util.h"
#include "run/patch_run.h"

namespace quillane {
namespace {

using test::Bytes;
using test::PatchBuilder;
using test::ReadAll;
using test::WriteAll;

constexpr uid_t kNobody = 65534;

/// Gives up root, so that permissions bite as they do for a user.
void DropPrivileges() {
  if (::geteuid() != 0) return;
  if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) std::_Exit(3);
}

/// Makes writes past `bytes` fail with EFBIG instead of killing the process.
void LimitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
}

/// In a child: exits 0 when the run's last message is `expected`, else prints it.
[[noreturn]] void ExitWithRun(const TRunRequest& state, TAnswer answer, const PatchSource& patches,
                              const std::string& expected) {
  test::ScriptedDialogs dialogs(answer);
  RunPatch(state, dialogs, RealFileSystem(), patches);
  if (dialogs.last == expected) std::_Exit(0);
  std::cerr << "got: " << dialogs.last;
  std::_Exit(1);
}

class PosixFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteAll(rom, original);
    patches.Add("main",
                PatchBuilder().Literal(0x200, Bytes(6000, 0xAA)).Run(0x100000, 4000, 1).End());
    patches.Add("all", PatchBuilder().Literal(0x210, {0xBB}).End());
  }

  TRunRequest All() const { return test::AllFixesRun(rom); }

  test::TempDir dir;
  std::string rom = dir.File("ff6.smc");
  Bytes original = test::Pattern(200000);
  test::MemoryPatches patches;
};

TEST_F(PosixFailureTest, AReadOnlyTargetIsRefusedBeforeAnythingIsWritten) {
  // The image is opened for writing before it is backed up, so a target
  // that can't be patched leaves no backup, and an earlier one stands.
  const Bytes earlier(100, 0x42);
  WriteAll(rom + ".BAK", earlier);
  ::chmod(dir.path().c_str(), 0777);  // The user may create the backup...
  ::chmod(rom.c_str(), 0444);         // ...but not write the target.
  EXPECT_EXIT(
      {
        DropPrivileges();
        ExitWithRun(All(), TAnswer::Yes, patches,
                    "error: Patch unsuccessful: Cannot open file " + rom + ": Permission denied");
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(rom + ".BAK"), earlier);
  EXPECT_EQ(ReadAll(rom), original);
}

TEST_F(PosixFailureTest, ABackupThatCannotBeCreatedLeavesTheTargetUntouched) {
  ::chmod(dir.path().c_str(), 0755);  // The user can't create files in the folder.
  ::chmod(rom.c_str(), 0666);
  EXPECT_EXIT(
      {
        DropPrivileges();
        ExitWithRun(
            All(), TAnswer::Yes, patches,
            "error: Patch unsuccessful: Cannot create file " + rom + ".BAK: Permission denied");
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(rom), original);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
}

TEST_F(PosixFailureTest, AFolderThatCannotBeFlushedFailsTheRunBeforeTheCopyIsMade) {
  // Written to and entered, never listed: its names can't be flushed, since
  // flushing needs the folder open for reading. Nothing may be made there,
  // for a backup or for --output, that the run would then call a failure.
  const std::string drop = dir.File("drop");
  std::filesystem::create_directory(drop);
  ::chmod(dir.path().c_str(), 0755);  // The user may pass through to it.
  const std::string target = drop + "/ff6.smc";
  WriteAll(target, original);
  ::chmod(target.c_str(), 0666);
  ::chmod(drop.c_str(), 0333);
  struct Case {
    TRunRequest state;
    TAnswer answer;
    std::string made;  ///< The file the run would make.
  };
  const Case cases[] = {
      {test::AllFixesRun(target), TAnswer::Yes, target + ".BAK"},
      {test::AllFixesRun(rom, std::nullopt, drop + "/out.smc"), TAnswer::No, drop + "/out.smc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.made);
    EXPECT_EXIT(
        {
          DropPrivileges();
          ExitWithRun(c.state, c.answer, patches,
                      "error: Patch unsuccessful: Cannot create file " + c.made +
                          ": Permission denied");
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(drop.c_str(), 0755);
    EXPECT_EQ(ReadAll(target), original);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(drop)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"ff6.smc"});
    ::chmod(drop.c_str(), 0333);
  }
  ::chmod(drop.c_str(), 0755);
}

TEST_F(PosixFailureTest, AMoveIntoPlaceThatFailsSaysWhy) {
  // A folder of the backup's name can't be replaced by a file.
  std::filesystem::create_directory(rom + ".BAK");
  WriteAll(rom + ".BAK/inside", {1});
  test::ScriptedDialogs dialogs(TAnswer::Yes);
  EXPECT_EQ(RunPatch(All(), dialogs, RealFileSystem(), patches), TRunResult::Failed);
  EXPECT_EQ(dialogs.last,
            "error: Patch unsuccessful: Cannot create file " + rom + ".BAK: Is a directory");
  EXPECT_EQ(ReadAll(rom), original);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
}

TEST_F(PosixFailureTest, ATargetHeldByAnotherProcessCannotBeOpened) {
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    std::unique_ptr<File> held = RealFileSystem().OpenReadWrite(rom);
    char c = 1;
    if (::write(ready[1], &c, 1) != 1 || ::read(release[0], &c, 1) < 0) std::_Exit(1);
    std::_Exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);

  test::ScriptedDialogs dialogs(TAnswer::No);
  EXPECT_EQ(RunPatch(All(), dialogs, RealFileSystem(), patches), TRunResult::Failed);
  EXPECT_EQ(dialogs.last, "error: Patch unsuccessful: Cannot open file " + rom +
                              ": it is being patched by another program");

  ASSERT_EQ(::write(release[1], &c, 1), 1);
  ::waitpid(holder, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  EXPECT_EQ(ReadAll(rom), original);
}

TEST_F(PosixFailureTest, AFifoOrADeviceIsRefusedAtOnceWhenOpened) {
  // Even when one takes the file's place after the existence check: the
  // open itself never waits for a writer, and a file that is not regular is
  // refused. A wait would be ended by the alarm.
  const std::string fifo = dir.File("fifo.smc");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    for (const bool shared : {true, false}) {
      SCOPED_TRACE(path + (shared ? " shared" : " read-write"));
      EXPECT_EXIT(
          {
            ::alarm(10);
            const std::string message = [&]() -> std::string {
              try {
                if (shared) RealFileSystem().OpenShared(path);
                if (!shared) RealFileSystem().OpenReadWrite(path);
              } catch (const Exception& error) {
                return error.what();
              }
              return "opened";
            }();
            if (message == "Cannot open file " + path + ": not a regular file") std::_Exit(0);
            std::cerr << "got: " << message;
            std::_Exit(1);
          },
          ::testing::ExitedWithCode(0), "");
    }
  }
}

TEST_F(PosixFailureTest, AWriteTheSystemRefusesIsReportedWithItsReason) {
  // The file may not grow past 300,000 bytes: MAIN's run at 0x100000 can't land.
  EXPECT_EXIT(
      {
        LimitFileSize(300000);
        ExitWithRun(All(), TAnswer::No, patches,
                    "error: Patch unsuccessful: Cannot write file " + rom + ": File too large");
      },
      ::testing::ExitedWithCode(0), "");
  Bytes after = ReadAll(rom);
  EXPECT_EQ(after.size(), original.size());
  EXPECT_EQ(after[0x200], 0xAA);  // What was written before the failure stays...
  EXPECT_EQ(after[0x210], 0xAA);  // ...and "all" never ran.
}

TEST_F(PosixFailureTest, ABackupThatRunsOutOfRoomHalfWayKeepsTheEarlierBackup) {
  const Bytes earlier(1000, 0x42);
  WriteAll(rom + ".BAK", earlier);
  EXPECT_EXIT(
      {
        LimitFileSize(100000);  // Half of the copy fits.
        ExitWithRun(All(), TAnswer::Yes, patches,
                    "error: Patch unsuccessful: Stream write error: Cannot write file " + rom +
                        ".BAK: File too large");
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(rom + ".BAK"), earlier);
  EXPECT_EQ(ReadAll(rom), original);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
}

}  // namespace
}  // namespace quillane
