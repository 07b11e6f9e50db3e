// The copies a killed run leaves: the next run that writes the same file,
// holding its image, removes them and says so, and --check names them; a
// copy a live run still writes, or a file that only looks like one, stays.
#include "patcher/leftovers.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/console_dialogs.h"
#include "patchset/builtin_patches.h"
#include "platform/temporary_name.h"
#include "run/image_report.h"
#include "run/patch_run.h"
#include "run/report_text.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

/// The name of a path in its folder.
std::string NameOf(const std::string& path) {
  return path.substr(NameStart(path));
}

/// What a killed run leaves: a temporary copy made to become `dest`, part
/// written, closed and never moved or removed.
std::string LeaveCopy(const std::string& dest) {
  TempFile copy = RealFileSystem().CreateTemporaryBeside(dest, 0644);
  const Bytes part = test::Pattern(5000, 4);
  copy.file->Write(part);
  return copy.path;
}

/// Files whose names look like a copy's, but of another file or not
/// Quillane's at all.
const std::vector<std::string>& LookAlikes() {
  static const std::vector<std::string> names = {
      "ff6.smc.BAK.tmp-4711-0",
      "ff6.smc.BAK.tmp-quillane-4711-0.txt",
      "ff6.smc.BAK.tmp-quillane-x-0",
      "ff6.smcx.BAK.tmp-quillane-4711-0",
      "ff6.smc.BAK.BAK.tmp-quillane-4711-0",
      "other.smc.tmp-quillane-4711-0",
  };
  return names;
}

TEST(Leftovers, ARunRemovesWhatKilledRunsLeftForTheFilesItWritesAndNothingElse) {
  struct Case {
    const char* name;
    TAnswer answer;
    bool output;                       ///< Into out.smc, not in place.
    std::vector<std::string> cleared;  ///< Whose leftovers are removed.
  };
  const Case cases[] = {
      {"in place, with a backup", TAnswer::Yes, false, {"ff6.smc", "ff6.smc.BAK"}},
      {"in place, without one", TAnswer::No, false, {"ff6.smc", "ff6.smc.BAK"}},
      {"into another file", TAnswer::No, true, {"out.smc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string rom = dir.File("ff6.smc");
    WriteAll(rom, test::Pattern(test::kHeaderedSize, 8));
    std::vector<std::string> expected, before;
    std::vector<TempFile> live;
    for (const std::string dest : {"ff6.smc", "ff6.smc.BAK", "out.smc"}) {
      const std::string left = LeaveCopy(dir.File(dest));
      // A run writing a copy for the same file right now: it holds it.
      live.push_back(RealFileSystem().CreateTemporaryBeside(dir.File(dest), 0644));
      before.push_back(NameOf(live.back().path));
      if (std::find(c.cleared.begin(), c.cleared.end(), dest) != c.cleared.end()) {
        expected.push_back(left);
      } else {
        before.push_back(NameOf(left));
      }
    }
    for (const std::string& name : LookAlikes()) WriteAll(dir.File(name), Bytes(10, 1));
    std::filesystem::create_directory(dir.File("ff6.smc.BAK.tmp-quillane-4711-1"));

    test::ScriptedDialogs dialogs(c.answer);
    const TRunRequest state =
        test::AllFixesRun(rom, std::nullopt, c.output ? dir.File("out.smc") : "");
    ASSERT_EQ(RunPatch(state, dialogs), TRunResult::Patched) << dialogs.errors.front();
    EXPECT_EQ(dialogs.removed, std::vector<std::vector<std::string>>{expected});

    std::vector<std::string> names = {"ff6.smc", "ff6.smc.BAK.tmp-quillane-4711-1"};
    if (c.answer == TAnswer::Yes) names.push_back("ff6.smc.BAK");
    if (c.output) names.push_back("out.smc");
    names.insert(names.end(), before.begin(), before.end());
    names.insert(names.end(), LookAlikes().begin(), LookAlikes().end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.Names(), names);

    // Once the live runs are gone too, the next run clears their copies.
    for (TempFile& copy : live) copy.file.reset();
    test::ScriptedDialogs again(TAnswer::No);
    ASSERT_EQ(RunPatch(state, again), TRunResult::Patched);
    ASSERT_EQ(again.removed.size(), 1u);
    EXPECT_EQ(again.removed[0].size(), c.output ? 1u : 2u);
  }
}

TEST(Leftovers, ARunThatFindsNoneSaysNothing) {
  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc");
  WriteAll(rom, test::Pattern(test::kHeaderedSize, 8));
  test::ScriptedDialogs dialogs(TAnswer::Yes);
  ASSERT_EQ(RunPatch(test::AllFixesRun(rom), dialogs), TRunResult::Patched);
  EXPECT_TRUE(dialogs.removed.empty());
}

TEST(Leftovers, TheCommandLineSaysWhichItRemovedInOneLine) {
  EXPECT_EQ(cli::LeftoversRemovedLine({"ff6.smc.BAK.tmp-quillane-113-0"}),
            "Removed ff6.smc.BAK.tmp-quillane-113-0, a copy an earlier run left unfinished.");
  EXPECT_EQ(cli::LeftoversRemovedLine({"a/x.tmp-quillane-1-0", "a/x.BAK.tmp-quillane-2-0"}),
            "Removed 2 copies earlier runs left unfinished: a/x.tmp-quillane-1-0, "
            "a/x.BAK.tmp-quillane-2-0.");
}

TEST(Leftovers, CheckNamesEachItSeesAfterTheOtherLines) {
  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc");
  WriteAll(rom, test::Pattern(test::kHeaderedSize, 8));
  const auto report = [&] {
    return FormatReport(
        CheckImage(rom, RealFileSystem(), BuiltinPatches(), BuiltinPatchKeys(), {}));
  };
  const std::string clean = report();
  EXPECT_EQ(clean.find("leftover"), std::string::npos) << clean;
  const std::string ofBackup = LeaveCopy(rom + ".BAK");
  const std::string ofImage = LeaveCopy(rom);
  for (const std::string& name : LookAlikes()) WriteAll(dir.File(name), Bytes(10, 1));
  // Only named: --check removes nothing.
  EXPECT_EQ(report(), clean + "leftover: " + ofImage + "\nleftover: " + ofBackup + "\n");
  EXPECT_EQ(ReadAll(ofImage).size(), 5000u);
  EXPECT_EQ(ReadAll(ofBackup).size(), 5000u);
}

TEST(Leftovers, ACopyForANameNearTheLimitIsFoundAndRemoved) {
  test::TempDir dir;
  const std::string rom = dir.File(std::string(246, 'r') + ".smc");
  WriteAll(rom, test::Pattern(test::kHeaderedSize, 8));
  const std::string left = LeaveCopy(rom + ".BAK");
  EXPECT_EQ(LeftoverCopies(RealFileSystem(), {rom, rom + ".BAK"}), std::vector<std::string>{left});
  EXPECT_EQ(RemoveLeftoverCopies(RealFileSystem(), {rom}), std::vector<std::string>{});
  EXPECT_EQ(RemoveLeftoverCopies(RealFileSystem(), {rom + ".BAK"}), std::vector<std::string>{left});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{NameOf(rom)});
}

}  // namespace
}  // namespace quillane
