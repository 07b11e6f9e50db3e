// A second backup never replaces the only clean copy: the run, with a
// backup asked for, keeps an existing .BAK that holds the image before any
// patch when the image it is about to patch is that image already patched,
// wholly or in part, and makes the backup as usual in every other case.
#include "patcher/clean_backup.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <functional>
#include <iostream>
#include <sstream>

#include "patcher/layout.h"

#include "cli/console_dialogs.h"
#include "patchset/builtin_patches.h"
#include "platform/memory_files.h"
#include "tests/test_util.h"
#include "run/patch_run.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

const Bytes& Clean() {
  static const Bytes image = test::Pattern(test::kHeaderedSize, 11);
  return image;
}

/// `image` run through "All available fixes" without a backup.
Bytes PatchedWholly(const Bytes& image) {
  test::TempDir dir;
  const std::string path = dir.File("ff6.smc");
  WriteAll(path, image);
  std::istringstream in;
  std::ostringstream out, err;
  cli::ConsoleDialogs dialogs(in, out, err);
  EXPECT_EQ(RunPatch(test::AllFixesRun(path, TAnswer::No), dialogs), TRunResult::Patched)
      << err.str();
  return ReadAll(path);
}

const Bytes& Patched() {
  static const Bytes image = PatchedWholly(Clean());
  return image;
}

/// What a run cut short leaves: the first megabyte patched, the size the
/// image had before.
Bytes HalfPatched() {
  Bytes image = Clean();
  std::copy(Patched().begin(), Patched().begin() + (1 << 20), image.begin());
  return image;
}

/// The patched image with one byte inside a record of MAIN (below the
/// clean image's end, where no other record writes) changed to a value no
/// record writes there: not what a run leaves.
Bytes PatchedWithAForeignByte() {
  const PatchSet set(BuiltinPatches(), BuiltinPatchKeys());
  const ParsedPatch& main = set.Patch("main");
  const IpsRecord& record = main.records.at(10);
  EXPECT_FALSE(record.isRun);
  const std::size_t at = record.offset + 1;
  const std::uint8_t written = main.data[record.dataIndex + 1];
  Bytes image = Patched();
  EXPECT_EQ(image[at], written);
  image[at] = static_cast<std::uint8_t>(written ^ Clean()[at] ^ 0x5A);  // Neither old nor written.
  EXPECT_NE(image[at], Clean()[at]);
  return image;
}

/// The clean image with a megabyte of foreign bytes after it, which reaches
/// just as far as MAIN's expansion.
Bytes CleanWithAForeignTail() {
  Bytes image = Clean();
  const Bytes tail = test::Pattern(1 << 20, 99);
  image.insert(image.end(), tail.begin(), tail.end());
  return image;
}

/// What a run cut while growing the image leaves on a disk that does not
/// zero what a file grows into: what it wrote inside the image, and past
/// the clean image's end, up to `size`, old bytes of whatever the disk held
/// there before.
Bytes GrownOverOldBytes(std::size_t size) {
  Bytes image = Patched();
  image.resize(size);
  const Bytes old = test::Pattern(size, 98);
  std::copy(old.begin() + Clean().size(), old.end(), image.begin() + Clean().size());
  return image;
}

struct Case {
  const char* name;
  std::optional<Bytes> backup;  ///< The .BAK before the run; none when absent.
  Bytes image;
  bool kept;  ///< The earlier .BAK stays; otherwise it becomes the image.
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Case> Cases() {
  const Bytes notAnImage(100, 'x');
  const Bytes otherClean = test::Pattern(test::kHeaderedSize, 12);
  return {
      {"NoBackupCleanImage", std::nullopt, Clean(), false},
      {"NoBackupPatchedImage", std::nullopt, Patched(), false},
      {"NoBackupHalfPatchedImage", std::nullopt, HalfPatched(), false},
      {"CleanBackupCleanImage", Clean(), Clean(), false},
      {"CleanBackupPatchedImage", Clean(), Patched(), true},
      {"CleanBackupHalfPatchedImage", Clean(), HalfPatched(), true},
      {"PatchedBackupCleanImage", Patched(), Clean(), false},
      {"PatchedBackupPatchedImage", Patched(), Patched(), false},
      {"PatchedBackupHalfPatchedImage", Patched(), HalfPatched(), false},
      {"NotAnImageCleanImage", notAnImage, Clean(), false},
      {"NotAnImagePatchedImage", notAnImage, Patched(), false},
      {"NotAnImageHalfPatchedImage", notAnImage, HalfPatched(), false},
      // Changed where a record writes, or grown, but not to what it writes:
      // the image before the run is not the clean one, so it is backed up.
      {"CleanBackupForeignByteInARecord", Clean(), PatchedWithAForeignByte(), false},
      {"CleanBackupForeignBytesAppended", Clean(), CleanWithAForeignTail(), false},
      // Patched inside, old bytes past the clean image's end: a run cut
      // while growing it, on FAT; up to where the records reach, and past.
      {"CleanBackupGrownOverOldBytes", Clean(), GrownOverOldBytes(Patched().size()), true},
      {"CleanBackupGrownOverOldBytesPartly", Clean(), GrownOverOldBytes(Clean().size() + 12288),
       true},

      // Clean, but of another image than the one patched: not its backup.
      {"OtherCleanBackupPatchedImage", otherClean, Patched(), false},
  };
}

class CleanBackupTest : public ::testing::TestWithParam<Case> {};

TEST_P(CleanBackupTest, KeepsOnlyACleanBackupOfThisImage) {
  const Case& c = GetParam();
  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc"), bak = rom + ".BAK";
  WriteAll(rom, c.image);
  if (c.backup) WriteAll(bak, *c.backup);

  std::istringstream in;
  std::ostringstream out, err;
  cli::ConsoleDialogs dialogs(in, out, err);
  ASSERT_EQ(RunPatch(test::AllFixesRun(rom, TAnswer::Yes), dialogs), TRunResult::Patched)
      << err.str();

  EXPECT_EQ(ReadAll(bak), c.kept ? *c.backup : c.image);
  EXPECT_EQ(ReadAll(rom), Patched());
  const std::string kept = c.kept ? "Kept " + bak + ": it holds the image before any patch.\n" : "";
  EXPECT_EQ(out.str(), kept + rom + " patched succesfully\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
}

INSTANTIATE_TEST_SUITE_P(BackupsAndImages, CleanBackupTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

/// What a run with a backup asked for said and left, when the image has
/// all fixes in it and its .BAK, the clean image, can't be read.
struct UnreadableOutcome {
  TRunResult result;
  std::string out, err;
};

UnreadableOutcome RunWithBackup(const std::string& rom, FileSystem& files) {
  std::istringstream in;
  std::ostringstream out, err;
  cli::ConsoleDialogs dialogs(in, out, err);
  const TRunResult result =
      RunPatch(test::AllFixesRun(rom, TAnswer::Yes), dialogs, files, BuiltinPatches());
  return {result, out.str(), err.str()};
}

#ifndef _WIN32  // Windows' own holds: tests/win32/platform_win32_test.cpp.
/// Holds a file open in some way for as long as it lives.
using Hold = std::function<std::shared_ptr<void>(const std::string& path)>;

TEST(UnreadableBackup, ARealBackupThatCannotBeOpenedIsKeptAndTheRunWritesNothing) {
  struct Case {
    const char* name;
    Hold hold;
    std::string reason;
    bool bypassedByRoot;
  };
  const Case cases[] = {
      {"patched by another run",
       [](const std::string& path) -> std::shared_ptr<void> {
         return RealFileSystem().OpenReadWrite(path);
       },
       "It is open in another program", false},
      {"no permission to read",
       [](const std::string& path) -> std::shared_ptr<void> {
         std::filesystem::permissions(path, std::filesystem::perms::none);
         return nullptr;
       },
       "Permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bypassedByRoot && ::geteuid() == 0) {
      std::cout << "[ SKIPPED  ] " << c.name << ": root reads any file\n";
      continue;
    }
    test::TempDir dir;
    const std::string rom = dir.File("ff6.smc"), bak = rom + ".BAK";
    WriteAll(rom, Patched());
    WriteAll(bak, Clean());
    {
      const std::shared_ptr<void> held = c.hold(bak);
      const UnreadableOutcome run = RunWithBackup(rom, RealFileSystem());
      EXPECT_EQ(run.result, TRunResult::Failed);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "quillane-cli: Patch unsuccessful: Cannot read file " + bak + ": " +
                             c.reason + "\n");
    }
    std::filesystem::permissions(
        bak, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadAll(bak), Clean());
    EXPECT_EQ(ReadAll(rom), Patched());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
    // Once it can be read, it is the clean image, and it is kept.
    const UnreadableOutcome again = RunWithBackup(rom, RealFileSystem());
    EXPECT_EQ(again.result, TRunResult::Patched) << again.err;
    EXPECT_EQ(ReadAll(bak), Clean());
  }
}

#endif

/// A file open for reading whose reads fail once `good` bytes were read
/// through it, as a failing disk's do.
class FailingReads : public File {
 public:
  FailingReads(std::unique_ptr<File> file, std::string path, std::uint64_t good)
      : file_(std::move(file)), path_(std::move(path)), good_(good) {}
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    file_->WriteAt(offset, data);
  }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    if (read_ + data.size() > good_) {
      throw Exception("Cannot read file " + path_ + ": Input/output error");
    }
    read_ += data.size();
    return file_->ReadAt(offset, data);
  }
  void Write(std::span<const std::uint8_t> data) override { file_->Write(data); }
  void CommitToDisk() override { file_->CommitToDisk(); }
  std::uint64_t Size() override { return file_->Size(); }
  std::uint32_t Permissions() override { return file_->Permissions(); }

 private:
  std::unique_ptr<File> file_;
  std::string path_;
  std::uint64_t good_, read_ = 0;
};

/// Files in memory, where reading `failing` fails once `good` bytes of it
/// were read through one handle.
class FailingDisk : public MemoryFileSystem {
 public:
  std::string failing;
  std::uint64_t good = 0;
  std::unique_ptr<File> OpenToRead(const std::string& path) override {
    std::unique_ptr<File> file = MemoryFileSystem::OpenToRead(path);
    if (path != failing) return file;
    return std::make_unique<FailingReads>(std::move(file), path, good);
  }
};

TEST(UnreadableBackup, ABackupWhoseReadsFailIsKeptAndTheRunWritesNothing) {
  struct Case {
    const char* name;
    bool heldByARun;     ///< Opened for writing by another run meanwhile.
    std::uint64_t good;  ///< Bytes read before the reads fail.
    std::string reason;
  };
  const Case cases[] = {
      {"held by another run", true, UINT64_MAX, "It is open in another program"},
      {"its first read fails", false, 0, "Input/output error"},
      // The patches' statuses are read whole, then the comparison with the
      // image fails part of the way through.
      {"a read fails half-way", false, Clean().size() + (1 << 20), "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FailingDisk files;
    files.Put("ff6.smc", Patched());
    files.Put("ff6.smc.BAK", Clean());
    files.failing = "ff6.smc.BAK";
    files.good = c.good;
    std::unique_ptr<File> other = c.heldByARun ? files.OpenReadWrite("ff6.smc.BAK") : nullptr;
    const UnreadableOutcome run = RunWithBackup("ff6.smc", files);
    EXPECT_EQ(run.result, TRunResult::Failed);
    EXPECT_EQ(run.err,
              "quillane-cli: Patch unsuccessful: Cannot read file ff6.smc.BAK: " + c.reason + "\n");
    EXPECT_EQ(files.Bytes("ff6.smc.BAK"), Clean());
    EXPECT_EQ(files.Bytes("ff6.smc"), Patched());
    EXPECT_TRUE(files.LeftoverTemporaries("ff6.smc.BAK").empty());
  }
}

TEST(CleanBackupDecisionTest, OldBytesPastTheBackupsEndCountOnlyWithRecordsInsideAndWithinReach) {
  Bytes cleanGrown = Clean();  // Nothing written inside, old bytes past the end.
  const Bytes old = test::Pattern(Patched().size(), 98);
  cleanGrown.insert(cleanGrown.end(), old.begin() + Clean().size(), old.end());
  const struct {
    const char* name;
    Bytes image;
    bool clean;
  } cases[] = {
      {"grown to the records' end", GrownOverOldBytes(Patched().size()), true},
      {"grown by three pages", GrownOverOldBytes(Clean().size() + 12288), true},
      {"grown past the records' end", GrownOverOldBytes(Patched().size() + 4096), false},
      {"nothing written inside", cleanGrown, false},
  };
  const PatchSet set(BuiltinPatches(), BuiltinPatchKeys());
  for (const auto& c : cases) {
    test::TempDir dir;
    const std::string rom = dir.File("ff6.smc"), bak = rom + ".BAK";
    WriteAll(rom, c.image);
    WriteAll(bak, Clean());
    std::unique_ptr<File> image = RealFileSystem().OpenReadWrite(rom);
    EXPECT_EQ(BackupIsUnpatchedOriginal(RealFileSystem(), *image, Layout::CopierHeader, bak, set),
              c.clean)
        << c.name;
  }
}

}  // namespace
}  // namespace quillane
