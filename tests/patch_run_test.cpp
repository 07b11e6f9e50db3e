/*
 * Drives RunPatch from request to last message on a small made-up image, then compares the
 * messages shown, the bytes left in the files and the opens, writes and moves recorded on the way.
 * StateFor builds the request as the window would; the fixture supplies a new folder, patches that
 * each mark one byte, and a recording file system whose steps can be made to fail; ScriptedDialogs
 * answers the backup question and keeps what was said. Tests that loop over cases share one
 * fixture, so each pass first puts back the state it depends on.
 */
#include "run/patch_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "patcher/patcher.h"
#include "patchset/builtin_patches.h"
#include "platform/memory_files.h"
#include "tests/test_util.h"
#include "ui/main_presenter.h"

namespace quillane {
namespace {

using test::Bytes;
using test::PatchBuilder;
using test::ReadAll;
using test::WriteAll;

/// The run the window asks for in each mode, with the boxes of the design's defaults.
TRunRequest StateFor(const std::string& path, bool specific, bool all,
                     std::vector<bool> checks = {true, true, true, true, true}) {
  window::TRunState state{path, specific, all, {}};
  // Box i stands for kFixKeys[i], so the list must not be longer than that table. {false, true,
  // false, false, true} asks for equip and vanish.
  for (std::size_t i = 0; i < checks.size(); ++i) {
    state.Fixes.push_back({checks[i], std::string(kFixKeys[i])});
  }
  return window::RequestFor(state);
}

// GoogleTest builds a new fixture for each test, so folder, patches and recordings start afresh;
// within one test they pile up from run to run.
class PatchRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteAll(rom, original);
    // Each patch marks its own byte, so the file tells which were applied.
    for (std::uint32_t i = 0; i < 7; ++i) {
      // Key i writes the value i + 1 at 0x200 + i: main puts 1 at 0x200 and all puts 2 at 0x201.
      // As no two marks overlap, the writes alone tell which patches ran and in which order.
      patches.Add(kKeys[i],
                  PatchBuilder().Literal(0x200 + i, {static_cast<std::uint8_t>(i + 1)}).End());
    }
  }

  // Uses the fixture's recorder and patches. Tests that need other patches or another file system
  // call RunPatch themselves.
  TRunResult Run(const TRunRequest& state, test::ScriptedDialogs& dialogs) {
    return RunPatch(state, dialogs, files, patches);
  }

  /// The patches whose marks reached the file, in the order they were written.
  std::vector<std::string> WrittenKeys() const { return test::MarkedKeys(files.writes, 0x200); }

  static constexpr const auto& kKeys = test::kMarkingKeys;

  test::TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in the order they
  // are declared.
  std::string rom = dir.File("ff6.smc");
  // 0x8200 is 33280, that is 32768 and 512. With the header there, a record for 0x200 lands at
  // 0x200 of the file; without it the same record lands at 0.
  Bytes original = test::Pattern(0x8200);  // 32 KiB and a header: the size decides.
  test::MemoryPatches patches;
  test::RecordingFileSystem files;
};

// One row of the mode table. The path in its request is empty, because the rows are built before a
// test has its folder; the test fills it in.
struct ModeCase {
  const char* name;
  TRunRequest state;
  // The patches expected, in the order they must be applied.
  std::vector<std::string> keys;
};

// GoogleTest finds this by the argument's type and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.name;
}

class ModeTest : public PatchRunTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, AppliesTheModesKeysInOrderAndReportsSuccess) {
  // A copy, since the parameter is const and still lacks the path of this test's image.
  TRunRequest state = GetParam().state;
  state.RomName = rom;
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  EXPECT_EQ(Run(state, dialogs), TRunResult::Patched);

  EXPECT_EQ(state.Keys, GetParam().keys);
  // The line above checks what the request asks for, this one what reached the file; a run that
  // skipped or reordered a key would pass the first and fail here.
  EXPECT_EQ(WrittenKeys(), GetParam().keys);
  // The whole set is read once, whatever the mode applies.
  EXPECT_EQ(patches.Loaded(), BuiltinPatchKeys());
  EXPECT_EQ(dialogs.shown,
            (std::vector<std::string>{"confirm: Do you want to save a backup?",
                                      "information: " + rom + " patched succesfully"}));
  // The file may equal the original only when no key was asked for, as in SpecificNoneChecked.
  EXPECT_EQ(ReadAll(rom) == original, GetParam().keys.empty());
}

// Each row's name becomes part of a test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTest,
    ::testing::Values(ModeCase{"All", StateFor("", false, true), {"main", "all"}},
                      ModeCase{"NoFixes", StateFor("", false, false), {"main"}},
                      ModeCase{"SpecificAllChecked",
                               StateFor("", true, false),
                               {"cayenne", "equip", "evade", "ripple", "vanish"}},
                      ModeCase{"SpecificSome",
                               StateFor("", true, false, {false, true, false, false, true}),
                               {"equip", "vanish"}},
                      ModeCase{"SpecificNoneChecked",
                               StateFor("", true, false, {false, false, false, false, false}),
                               {}},
                      // "Only specific fixes" wins over "All" should both ever read as checked.
                      ModeCase{"SpecificBeforeAll",
                               StateFor("", true, true, {true, false, false, false, false}),
                               {"cayenne"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchRunTest, TheFixesOfAllModesLandInTheFile) {
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  Run(StateFor(rom, false, true), dialogs);
  Bytes expected = original;
  // The whole file is compared, so a byte changed anywhere but at these two marks fails as well.
  expected[0x200] = 1, expected[0x201] = 2;
  EXPECT_EQ(ReadAll(rom), expected);
}

TEST_F(PatchRunTest, AYesMakesTheBackupAndANoLeavesAnEarlierOneAlone) {
  test::ScriptedDialogs yes(TAnswer::Yes, test::Notes::Shown);
  // With no box checked no patch is applied, so the image is still the original when the second
  // run below starts.
  Run(StateFor(rom, true, false, {false, false, false, false, false}), yes);
  EXPECT_EQ(ReadAll(rom + ".BAK"), original);  // Made even when no fix is applied.

  // Seven bytes can't be taken for a copy of the image, so a backup made in spite of the No would
  // show.
  const Bytes earlier(7, 7);
  WriteAll(rom + ".BAK", earlier);
  test::ScriptedDialogs no(TAnswer::No, test::Notes::Shown);
  Run(StateFor(rom, false, true), no);
  EXPECT_EQ(ReadAll(rom + ".BAK"), earlier);
}

// A front end that has the answer already (the command line's --backup and
// --no-backup) hands it over: the question is not asked, and the answer
// does what it would have done.
TEST_F(PatchRunTest, AnAnswerGivenWithTheRequestIsUsedWithoutAsking) {
  const Bytes earlier(7, 7);
  // Yes replaces the seven-byte backup with the image as it was; No and Cancel keep it. Only
  // Cancel also leaves the image unpatched.
  const struct {
    TAnswer answer;
    TRunResult result;
    Bytes backup;
  } cases[] = {
      {TAnswer::Yes, TRunResult::Patched, original},
      {TAnswer::No, TRunResult::Patched, earlier},
      {TAnswer::Cancel, TRunResult::Cancelled, earlier},
  };
  for (const auto& c : cases) {
    // Both files are put back on each pass, since the case before may have patched the one and
    // replaced the other.
    WriteAll(rom, original);
    WriteAll(rom + ".BAK", earlier);
    TRunRequest request = StateFor(rom, false, true);
    request.Backup = c.answer;
    // Asked, it would answer otherwise.
    test::ScriptedDialogs dialogs(c.answer == TAnswer::Yes ? TAnswer::No : TAnswer::Yes,
                                  test::Notes::Shown);
    EXPECT_EQ(Run(request, dialogs), c.result);
    EXPECT_EQ(ReadAll(rom + ".BAK"), c.backup);
    // Compares two truths: the image is unchanged exactly when the run was cancelled.
    EXPECT_EQ(ReadAll(rom) == original, c.result == TRunResult::Cancelled);
    for (const std::string& shown : dialogs.shown) EXPECT_FALSE(shown.starts_with("confirm"));
  }
}

TEST_F(PatchRunTest, CancelTouchesNothing) {
  test::ScriptedDialogs dialogs(TAnswer::Cancel, test::Notes::Shown);
  EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Cancelled);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"confirm: Do you want to save a backup?"});
  // The image was opened and read before the question, and no more.
  EXPECT_EQ(files.opened, std::vector<std::string>{"read-write " + rom});
  EXPECT_TRUE(files.writes.empty());
  // Moves and folder syncs are recorded here, so an empty list shows that no backup was put in
  // place either.
  EXPECT_TRUE(files.events.empty());
  EXPECT_EQ(ReadAll(rom), original);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
  EXPECT_NO_THROW(RealFileSystem().OpenReadWrite(rom));  // Closed when the run ended.
}

TEST_F(PatchRunTest, AnythingButAFileIsMissingAndNothingIsAsked) {
  // A folder exists under its name, so a test for mere existence would let it through.
  std::filesystem::create_directory(dir.path() / "folder");
  for (const std::string& path : {std::string(), dir.File("folder"), dir.File("none.smc")}) {
    test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
    EXPECT_EQ(Run(StateFor(path, false, true), dialogs), TRunResult::RomMissing);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"information: Rom file does not exist!"})
        << "path '" << path << "'";
  }
  // The paths are turned down before a single patch is read.
  EXPECT_TRUE(patches.Loaded().empty());
}

TEST_F(PatchRunTest, AMissingPatchKeepsEarlierChangesAndIsReportedWithThePrefix) {
  // main is there but all is not. Its record goes to 0x300, away from the fixture's marks.
  test::MemoryPatches onlyMain({{"main", PatchBuilder().Literal(0x300, {0xAA}).End()}});
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  EXPECT_EQ(RunPatch(StateFor(rom, false, true), dialogs, files, onlyMain), TRunResult::Failed);
  EXPECT_EQ(dialogs.shown.back(), "error: Patch unsuccessful: Resource all not found");
  EXPECT_EQ(dialogs.shown.size(), 2u);
  // The change main made stays in the file: a run in place does not take back the patches applied
  // before the failure.
  EXPECT_EQ(ReadAll(rom)[0x300], 0xAA);
}

TEST_F(PatchRunTest, NoKeyIsAppliedAfterAFailure) {
  // Stands in for the good equip patch. The keys run cayenne, equip, evade, ripple, vanish, so
  // cayenne's mark is the only one that may be written.
  patches.Add("equip", PatchBuilder().Raw({'E'}).Unfinished());  // Damaged.
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  Run(StateFor(rom, true, false), dialogs);
  EXPECT_EQ(WrittenKeys(), std::vector<std::string>{"cayenne"});
  // An invalid patch is shown alone, without the prefix.
  EXPECT_EQ(dialogs.shown.back(), "error: Patch equip is damaged");
}

TEST_F(PatchRunTest, ATargetHeldElsewhereIsReportedWithoutABackup) {
  // Opened past the recorder and held through both passes, so the run's own open is the one that
  // is refused.
  std::unique_ptr<File> holder = RealFileSystem().OpenReadWrite(rom);
  // Yes is tried too, because a backup must not be made of an image the run could not open; the
  // folder's names show it below.
  for (TAnswer answer : {TAnswer::No, TAnswer::Yes}) {
    test::ScriptedDialogs dialogs(answer, test::Notes::Shown);
    EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Failed);
    EXPECT_EQ(
        dialogs.shown.back(),
        test::WithReason(dialogs.shown.back(), "error: Patch unsuccessful: Cannot open file " + rom,
                         "it is being patched by another program"));
  }
  holder.reset();
  EXPECT_EQ(ReadAll(rom), original);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
}

TEST_F(PatchRunTest, TheTargetStaysOpenUntilTheLastMessageIsDismissed) {
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  bool lockedDuringMessage = false;
  // Called while the run is still showing its message. A second open from here throws if the run
  // still holds the image, and that is taken as the proof.
  dialogs.onInformation = [&](const std::string&) {
    try {
      RealFileSystem().OpenReadWrite(rom);
    } catch (const Exception&) {
      lockedDuringMessage = true;
    }
  };
  Run(StateFor(rom, false, true), dialogs);
  EXPECT_TRUE(lockedDuringMessage);
  // The run has returned, so the image must be free again.
  EXPECT_NO_THROW(RealFileSystem().OpenReadWrite(rom));
}

TEST_F(PatchRunTest, TheSuccessMessageNamesThePathExactlyAsTyped) {
  // The working folder belongs to the whole process, so it is put back before the checks, which
  // use full paths.
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
  Run(StateFor("ff6.smc", false, false), dialogs);
  std::filesystem::current_path(old);
  EXPECT_EQ(dialogs.shown.back(), "information: ff6.smc patched succesfully");
  EXPECT_EQ(ReadAll(rom + ".BAK"), original);  // Relative to the working folder.
  EXPECT_EQ(ReadAll(rom)[0x200], 1);
}

TEST_F(PatchRunTest, AHeaderlessImageIsPatched512BytesLowerAndSaysSo) {
  // Exactly one bank, with no 512 bytes over, so it counts as an image without a header.
  WriteAll(rom, test::Pattern(32768));
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Patched);
  Bytes after = ReadAll(rom);
  // The records still say 0x200 and 0x201; less the 512 bytes of the absent header they land at 0
  // and 1.
  EXPECT_EQ(after[0], 1);
  EXPECT_EQ(after[1], 2);
  EXPECT_EQ(dialogs.shown,
            (std::vector<std::string>{"confirm: Do you want to save a backup?", "headerless",
                                      "information: " + rom + " patched succesfully"}));
}

TEST_F(PatchRunTest, ARecordThatWouldLandBelowAHeaderlessImageIsRefusedWhole) {
  const Bytes image = test::Pattern(32768);
  WriteAll(rom, image);
  // Without a header 0x400 becomes 0x200, which fits, but 0x100 would fall below the start of the
  // file. The good record comes first, so the unchanged image shows that the whole patch is
  // checked before any of it is written.
  test::MemoryPatches low({{"main", PatchBuilder().Literal(0x400, {1}).Literal(0x100, {2}).End()}});
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  EXPECT_EQ(RunPatch(StateFor(rom, false, false), dialogs, files, low), TRunResult::Failed);
  EXPECT_EQ(dialogs.shown.back(), "error: Patch main does not fit an image without a header");
  EXPECT_EQ(ReadAll(rom), image);
}

TEST_F(PatchRunTest, TheResultIsOnTheDiskBeforeSuccessIsShown) {
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  // Starts at -1, so a message that was never shown can't be mistaken for one shown before a
  // commit.
  int commitsAtMessage = -1;
  dialogs.onInformation = [&](const std::string&) { commitsAtMessage = files.commits; };
  EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Patched);
  EXPECT_EQ(commitsAtMessage, 1);
}

TEST_F(PatchRunTest, AFailureToStoreTheResultIsAFailedWriteNotASuccess) {
  // Fails the commit of the image itself. The backup's commit has a switch of its own, so the Yes
  // pass still makes a whole backup.
  files.failCommit = "No space left on device";
  // Yes goes first: a failed pass may already have written to the image, and the check after the
  // loop wants a backup of the untouched one.
  for (TAnswer answer : {TAnswer::Yes, TAnswer::No}) {
    test::ScriptedDialogs dialogs(answer, test::Notes::Shown);
    EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Failed);
    EXPECT_EQ(dialogs.shown,
              (std::vector<std::string>{
                  "confirm: Do you want to save a backup?",
                  "error: Patch unsuccessful: Cannot write file " + rom +
                      ": No space left on device"}));
  }
  EXPECT_EQ(ReadAll(rom + ".BAK"), original);  // Made before the target was written.
}

TEST_F(PatchRunTest, OneHandleServesTheBackupAndThePatchingAndTheBackupIsOnTheDiskFirst) {
  test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
  ASSERT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Patched);
  // No second open of the image, so nothing can change it between the two,
  // and no exclusive lock is asked of a read-only descriptor.
  EXPECT_EQ(files.opened, std::vector<std::string>{"read-write " + rom});
  // The order matters: the copy takes its name first, then the folder is synced so that the name
  // lasts as well.
  EXPECT_EQ(files.events, (std::vector<std::string>{"replace " + rom + ".BAK",
                                                    "sync folder of " + rom + ".BAK"}));
  // Commits of copies are counted apart from those of the image, which files.commits holds.
  EXPECT_EQ(files.copyCommits, 1);
  EXPECT_EQ(ReadAll(rom + ".BAK"), original);
}

TEST_F(PatchRunTest, ABackupThatCannotBeStoredStopsTheRunBeforeTheImageIsWritten) {
  const Bytes earlier(100, 0x42);
  struct Failure {
    const char* name;
    std::function<void()> arrange;
    bool moved;  ///< The copy reached its name before the failure.
  };
  // The second case clears the failure the first one set, so the order of the rows counts. After a
  // failed flush the old backup must still stand; after a failed folder sync the new one already
  // has the name, though the run still stops.
  const Failure failures[] = {
      {"flush", [&] { files.failCopyCommit = "Input/output error"; }, false},
      {"folder", [&] { files.failCopyCommit.clear(), files.failFolderSync = "Input/output error"; },
       true}};
  for (const Failure& failure : failures) {
    WriteAll(rom + ".BAK", earlier);
    failure.arrange();
    test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
    EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Failed) << failure.name;
    EXPECT_EQ(dialogs.shown.back(), "error: Patch unsuccessful: Cannot write file " + rom +
                                        ".BAK: Input/output error");
    // Neither pass may write to the image, since its backup could not be vouched for.
    EXPECT_TRUE(files.writes.empty()) << failure.name;
    EXPECT_EQ(ReadAll(rom), original);
    EXPECT_EQ(ReadAll(rom + ".BAK"), failure.moved ? original : earlier) << failure.name;
    // No half-made copy may be left beside the two files.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
  }
}

TEST_F(PatchRunTest, AFileTooSmallToBeAnImageIsRefusedBeforeAnythingIsWritten) {
  // 32767 is one byte short of the smallest image, which the run after the loop accepts.
  for (std::size_t size : {0, 6, 32767}) {
    WriteAll(rom, test::Pattern(size));
    std::filesystem::remove(rom + ".BAK");
    // Answers Yes, so a backup made in spite of the size would show up among the names below.
    test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
    EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Failed);
    EXPECT_EQ(dialogs.shown.back(), "error: Patch unsuccessful: " + rom +
                                        " is not a ROM image (" + std::to_string(size) +
                                        " bytes)");
    EXPECT_EQ(ReadAll(rom), test::Pattern(size));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
  }
  WriteAll(rom, test::Pattern(32768));  // One bank is the smallest image.
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Patched);
}

/// Patches that overlap as the built-in ones do: the translation writes
/// over part of the Cayenne and Equip fixes' records, which ALL holds too.
test::MemoryPatches OverlappingPatches() {
  // main writes 5 to 8 over equip's bytes at 0x304 to 0x307, and 9 over cayenne's last byte at
  // 0x402. After main and all, the fixes' bytes stand there; main run once more alone would break
  // those two fixes. evade, ripple and vanish share no byte with main.
  const Bytes cayenne = {0xC1, 0xC2, 0xC3}, equip = {0xE1, 0xE2, 0xE3, 0xE4};
  return test::MemoryPatches({
      {"main", PatchBuilder().Literal(0x300, {1, 2, 3, 4, 5, 6, 7, 8}).Literal(0x402, {9, 10}).End()},
      {"all", PatchBuilder().Literal(0x400, cayenne).Literal(0x304, equip).Literal(0x500, {0xB1, 0xB2}).End()},
      {"cayenne", PatchBuilder().Literal(0x400, cayenne).End()},
      {"equip", PatchBuilder().Literal(0x304, equip).End()},
      {"evade", PatchBuilder().Literal(0x500, {0xB1, 0xB2}).End()},
      {"ripple", PatchBuilder().Literal(0x600, {0xD1, 0xD2}).End()},
      {"vanish", PatchBuilder().Literal(0x700, {0xF1, 0xF2}).End()},
  });
}

/// A mode by its command line's name.
TRunRequest ModeState(const std::string& rom, const std::string& mode) {
  // Sets the boxes as StateFor takes them. A name not listed here falls through to the five fixes,
  // so a mistyped one in a table would not fail by itself.
  if (mode == "all") return StateFor(rom, false, true);
  if (mode == "no-fixes") return StateFor(rom, false, false);
  if (mode == "equip") return StateFor(rom, true, false, {false, true, false, false, false});
  if (mode == "cayenne") return StateFor(rom, true, false, {true, false, false, false, false});
  return StateFor(rom, true, false, {true, true, true, true, true});  // "fixes"
}

TEST_F(PatchRunTest, ASecondRunThatWouldBreakAStandingFixIsRefusedBeforeAnythingIsWritten) {
  const test::MemoryPatches overlapping = OverlappingPatches();
  // The wording expected in the message, and further down also the mark by which the text chooses
  // between "them" and "it".
  const std::string both = "the Cayenne (Cyan) fix and the Equip fix";
  struct Case {
    const char* first;
    const char* second;
    bool backupFirst;     ///< The first run made a backup.
    std::string refused;  ///< The patches named, or "" when the second run goes on.
  };
  // What counts is the state at the end of the second run. For equip then all, main first puts 5
  // at 0x304, but all then writes 0xE1 back, so the fix stands and the run goes on. For no-fixes
  // then equip, only main's bytes are overwritten, and main is not one of the fixes.
  const Case cases[] = {
      {"all", "no-fixes", false, both},
      {"all", "no-fixes", true, both},
      {"equip", "no-fixes", false, "the Equip fix"},
      {"fixes", "no-fixes", true, both},
      {"all", "all", true, ""},  // The same command again.
      {"equip", "equip", false, ""},
      {"equip", "all", false, ""},  // A mode that includes the standing fix.
      {"no-fixes", "equip", false, ""},
      {"all", "cayenne", false, ""},
      {"no-fixes", "no-fixes", false, ""},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.first) + " then " + c.second;
    WriteAll(rom, original);
    // A backup left by the case before would be offered as the clean image in this one.
    std::filesystem::remove(rom + ".BAK");
    test::ScriptedDialogs first(c.backupFirst ? TAnswer::Yes : TAnswer::No, test::Notes::Shown);
    // An ASSERT, because the rest of the case means nothing unless the first mode is in the file.
    ASSERT_EQ(RunPatch(ModeState(rom, c.first), first, files, overlapping), TRunResult::Patched)
        << name;
    const Bytes standing = ReadAll(rom);

    test::ScriptedDialogs second(TAnswer::Yes, test::Notes::Shown);
    const TRunResult result = RunPatch(ModeState(rom, c.second), second, files, overlapping);
    if (c.refused.empty()) {
      EXPECT_EQ(result, TRunResult::Patched) << name;
      // The expected image is worked out apart from RunPatch: both modes' keys are applied in turn
      // to a copy of the original.
      const std::string copy = dir.File("expected.tmp");
      WriteAll(copy, original);
      test::ApplyPatches(copy, ModeState(rom, c.first).Keys, overlapping);
      test::ApplyPatches(copy, ModeState(rom, c.second).Keys, overlapping);
      EXPECT_EQ(ReadAll(rom), ReadAll(copy)) << name;
      // Must be gone before a later case compares the names in the folder.
      std::filesystem::remove(copy);
      // A clean backup from the first run is kept; else the standing image is backed up.
      EXPECT_EQ(ReadAll(rom + ".BAK"), c.backupFirst ? original : standing) << name;
      continue;
    }
    // The message points to the .BAK only when the first run made one, as only then is a clean
    // image known to be there.
    const std::string clean = c.backupFirst ? "patch the clean image, e.g. " + rom + ".BAK"
                                            : std::string("patch a clean image");
    const std::string them = c.refused == both ? "them" : "it";
    EXPECT_EQ(result, TRunResult::Failed) << name;
    // Refused before the question: nothing asked, nothing written, no backup.
    EXPECT_EQ(second.shown, std::vector<std::string>{"error: Patch unsuccessful: " + rom +
                                                     " holds " + c.refused +
                                                     ", which this mode would break: " + clean +
                                                     ", or choose a mode that applies " + them})
        << name;
    EXPECT_EQ(ReadAll(rom), standing) << name;
    if (c.backupFirst) {
      EXPECT_EQ(ReadAll(rom + ".BAK"), original) << name;
    } else {
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"}) << name;
    }
  }

  // A .BAK that is not the clean image is not offered as one.
  const Bytes foreign = test::Pattern(0x8200, 9);
  WriteAll(rom, original);
  // The patches are applied without a run, so no backup is made that could replace the foreign
  // one.
  test::ApplyPatches(rom, {"main", "all"}, overlapping);
  WriteAll(rom + ".BAK", foreign);
  test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
  EXPECT_EQ(RunPatch(ModeState(rom, "no-fixes"), dialogs, files, overlapping), TRunResult::Failed);
  EXPECT_EQ(dialogs.shown.back(), "error: Patch unsuccessful: " + rom + " holds " + both +
                                      ", which this mode would break: patch a clean image, or "
                                      "choose a mode that applies them");
  // The refusal leaves the foreign file as it was.
  EXPECT_EQ(ReadAll(rom + ".BAK"), foreign);
}

TEST_F(PatchRunTest, AFileThatIsPlainlyAnArchiveOrAPictureIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    Bytes start;
    std::size_t size;
    const char* said;
  };
  // The first three sizes would do for an image: 0x40000 and 0x10000 are whole banks, and 0x8200
  // is a bank and a header. Only the first bytes tell what the file is.
  const Case cases[] = {
      {"gzip", {0x1F, 0x8B, 0x08, 0x00}, 0x40000, "a gzip archive, not a ROM image: unpack it first"},
      {"zip", {'P', 'K', 3, 4}, 0x8200, "a ZIP archive, not a ROM image: unpack it first"},
      {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 0x10000, "a PNG picture, not a ROM image"},
      // Too small as well: what it is says more than its size.
      {"small 7z", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, 900, "a 7z archive, not a ROM image: unpack it first"},
  };
  for (const Case& c : cases) {
    for (bool toOutput : {false, true}) {
      Bytes file = test::Pattern(c.size, 3);
      // Only the start is replaced; the pattern fills the rest.
      std::copy(c.start.begin(), c.start.end(), file.begin());
      WriteAll(rom, file);
      TRunRequest state = StateFor(rom, false, true);
      // With an output the image is opened another way, so the refusal is checked on that path
      // too. The names below show that out.smc was not made.
      if (toOutput) state.OutputName = dir.File("out.smc");
      test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
      EXPECT_EQ(Run(state, dialogs), TRunResult::Failed) << c.name;
      // The full list is compared, so the backup question must not have been asked.
      EXPECT_EQ(dialogs.shown, std::vector<std::string>{"error: Patch unsuccessful: " + rom +
                                                        " is " + c.said})
          << c.name;
      EXPECT_EQ(ReadAll(rom), file) << c.name;
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"}) << c.name;
      EXPECT_TRUE(files.writes.empty()) << c.name;
    }
  }
}

/// Answers the question and tells what had been shown and opened when it was asked.
class ExaminingDialogs : public test::ScriptedDialogs {
 public:
  ExaminingDialogs(TAnswer answer, const test::RecordingFileSystem& files)
      : ScriptedDialogs(answer, test::Notes::Shown), files_(files) {}
  // Kept in the same list as the other messages, so that its place before the question can be
  // checked.
  void ExamineImage(const TImageRead& image) override {
    shown.push_back("examine: " + std::to_string(image.Size) + " bytes");
  }
  TAnswer Confirm(const std::string& question) override {
    // Copied before the answer is given: once it is, the run goes on and both lists may grow.
    openedWhenAsked = files_.opened;
    writesWhenAsked = files_.writes.size();
    return ScriptedDialogs::Confirm(question);
  }
  std::vector<std::string> openedWhenAsked;
  // Stays SIZE_MAX if the question is never asked, which the check for 0 then catches.
  std::size_t writesWhenAsked = SIZE_MAX;

 private:
  // A reference to the fixture's recorder, which must outlive the dialogs.
  const test::RecordingFileSystem& files_;
};

TEST_F(PatchRunTest, TheImageIsOpenedAndExaminedBeforeTheQuestion) {
  for (TAnswer answer : {TAnswer::Yes, TAnswer::No, TAnswer::Cancel}) {
    // The pass before may have patched the image and left a backup, so both go back to the start.
    WriteAll(rom, original);
    std::filesystem::remove(rom + ".BAK");
    // The recorder keeps adding to its lists, and the check below wants the opens of this run
    // alone.
    files.opened.clear();
    files.writes.clear();
    ExaminingDialogs dialogs(answer, files);
    const TRunResult result = Run(StateFor(rom, false, true), dialogs);
    EXPECT_EQ(result, answer == TAnswer::Cancel ? TRunResult::Cancelled : TRunResult::Patched);
    std::vector<std::string> expected = {"examine: 33280 bytes",
                                         "confirm: Do you want to save a backup?"};
    if (answer != TAnswer::Cancel) expected.push_back("information: " + rom + " patched succesfully");
    EXPECT_EQ(dialogs.shown, expected);
    // One open, held across the question, and nothing written before the answer.
    EXPECT_EQ(dialogs.openedWhenAsked, std::vector<std::string>{"read-write " + rom});
    EXPECT_EQ(files.opened, std::vector<std::string>{"read-write " + rom});
    EXPECT_EQ(dialogs.writesWhenAsked, 0u);
    // A backup exists after Yes, and after neither No nor Cancel.
    EXPECT_EQ(std::filesystem::exists(rom + ".BAK"), answer == TAnswer::Yes);
  }
}

/// Runs with --output: a copy of ROM patched into `out`.
class OutputRunTest : public PatchRunTest {
 protected:
  // By default the mode that applies main and all.
  TRunRequest ToOutput(bool specific = false, bool all = true) {
    TRunRequest state = StateFor(rom, specific, all);
    state.OutputName = out;
    return state;
  }
  /// The ROM patched in place, from the same patches, for comparison.
  Bytes PatchedInPlace(const TRunRequest& state) {
    // Lies in the test's own folder, so it is removed again before the caller lists the names
    // there.
    const std::string copy = dir.File("in-place.smc");
    WriteAll(copy, original);
    TRunRequest inPlace = state;
    inPlace.RomName = copy;
    // An empty output name is what makes this a run in place.
    inPlace.OutputName.clear();
    test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
    // Uses the real file system, so neither the recorded lists nor a failure set on the recorder
    // touches the comparison.
    EXPECT_EQ(RunPatch(inPlace, dialogs, RealFileSystem(), patches), TRunResult::Patched);
    Bytes result = ReadAll(copy);
    std::filesystem::remove(copy);
    return result;
  }
  std::string out = dir.File("patched.smc");
};

TEST_F(OutputRunTest, PatchesACopyIntoFileAndLeavesRomAlone) {
  for (bool specific : {false, true}) {
    // The pass before left its result here, and this one must make the file anew.
    std::filesystem::remove(out);
    // Never asked: there is nothing to back up.
    test::ScriptedDialogs dialogs(TAnswer::Cancel, test::Notes::Shown);
    // The flags are opposites: the first pass applies main and all, the second the five fixes.
    EXPECT_EQ(Run(ToOutput(specific, !specific), dialogs), TRunResult::Patched);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"information: " + out +
                                                      " patched succesfully"});
    EXPECT_EQ(ReadAll(out), PatchedInPlace(ToOutput(specific, !specific)));
    EXPECT_EQ(ReadAll(rom), original);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "patched.smc"}));
  }
}

TEST_F(OutputRunTest, ReadsRomBesideOtherReadersAndWritesNoBackup) {
  // Held through the run. A run in place asks for a read-write open, which this reader would
  // block; a run to another file needs no more than a shared one.
  std::unique_ptr<File> reader = RealFileSystem().OpenShared(rom);
  test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
  EXPECT_EQ(Run(ToOutput(), dialogs), TRunResult::Patched);
  EXPECT_EQ(files.copyCommits, 1);  // The patched copy, through the handle that made it.
  EXPECT_EQ(files.opened, std::vector<std::string>{"shared " + rom});
  // The finished copy takes its name before the folder is synced, as a backup does.
  EXPECT_EQ(files.events, (std::vector<std::string>{"replace " + out, "sync folder of " + out}));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "patched.smc"}));
}

TEST_F(OutputRunTest, AFailedRunLeavesNoFileAndKeepsAnEarlierOne) {
  const Bytes earlier(100, 0x42);
  struct Failure {
    const char* name;
    std::function<void()> arrange;
    std::string message;
  };
  // Each case clears the failure of the one before. The damaged patch comes last because nothing
  // puts the good one back; its single P is no more than the start of the five letters PATCH that
  // open an IPS file.
  const Failure failures[] = {
      {"store", [&] { files.failCopyCommit = "Input/output error"; },
       "error: Patch unsuccessful: Cannot write file " + out + ": Input/output error"},
      {"name", [&] { files.failCopyCommit.clear(), files.failFolderSync = "Input/output error"; },
       "error: Patch unsuccessful: Cannot write file " + out + ": Input/output error"},
      {"patch", [&] { files.failFolderSync.clear(), patches.Add("all", {'P'}); },
       "error: Patch all is not an IPS patch"}};
  for (const Failure& failure : failures) {
    for (bool existing : {false, true}) {
      // The pass without an earlier file comes first, and the branches below remove what a pass
      // leaves, so the next one starts with the image alone.
      if (existing) WriteAll(out, earlier);
      failure.arrange();
      test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
      EXPECT_EQ(Run(ToOutput(), dialogs), TRunResult::Failed) << failure.name;
      EXPECT_EQ(dialogs.shown.back(), failure.message);
      EXPECT_EQ(ReadAll(rom), original);
      // Compared as a std::string, since two plain pointers would be compared by address and not
      // by their letters.
      if (failure.name == std::string("name")) {
        // The copy was moved into place, whole, but its name may not survive
        // a power cut, so the run does not call it a success.
        EXPECT_EQ(ReadAll(out), PatchedInPlace(ToOutput()));
        // This case leaves a file on either pass, so it is removed on both.
        std::filesystem::remove(out);
      } else if (existing) {
        EXPECT_EQ(ReadAll(out), earlier) << failure.name;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "patched.smc"}));
        std::filesystem::remove(out);
      } else {
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"}) << failure.name;
      }
    }
  }
}

#ifndef _WIN32
TEST_F(OutputRunTest, FileTakesRomsPermissionsLessTheUmask) {
  struct Case {
    mode_t rom, umask, file;
  };
  // The result is ROM's mode with the umask's bits taken out: 0666 with 027 leaves 0640. 0600 with
  // no umask stays 0600, so the file is not opened wider than ROM.
  for (const Case& c : {Case{0640, 022, 0640}, Case{0666, 027, 0640}, Case{0600, 0, 0600}}) {
    std::filesystem::remove(out);
    ::chmod(rom.c_str(), c.rom);
    // umask gives back the old value. It holds for the whole process, so it is restored before the
    // ASSERT below, which could leave the test early.
    const mode_t saved = ::umask(c.umask);
    test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
    EXPECT_EQ(Run(ToOutput(), dialogs), TRunResult::Patched);
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The mask drops the file type, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, c.file) << std::oct << c.rom << " with umask " << c.umask;
  }
}
#endif

#ifndef _WIN32
TEST_F(PatchRunTest, TheBackupTakesRomsPermissionsLessTheUmask) {
  struct Case {
    mode_t rom, umask, backup;
  };
  // The last case has no umask to narrow anything: 0644 must stay 0644 and not become 0666.
  for (const Case& c : {Case{0640, 022, 0640}, Case{0666, 027, 0640}, Case{0600, 0, 0600},
                        Case{0644, 0, 0644}}) {
    std::filesystem::remove(rom + ".BAK");
    // The run before patched the image, so it is written afresh.
    WriteAll(rom, original);  // A clean image: the backup is made.
    ::chmod(rom.c_str(), c.rom);
    const mode_t saved = ::umask(c.umask);
    test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
    EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Patched);
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat((rom + ".BAK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.backup) << std::oct << c.rom << " with umask " << c.umask;
    EXPECT_EQ(ReadAll(rom + ".BAK"), original);
  }
}
#endif

TEST_F(OutputRunTest, FileThatIsRomOrItsBackupIsRefusedBeforeAnythingIsMade) {
  // In memory, as the page's files are: the names alone tell.
  MemoryFileSystem memory;
  memory.Put("ff6.smc", original);
  memory.Put("ff6.smc.BAK", original);
  const std::string another = "; write the patched copy to another file";
  // Two of the names are spelled another way, so they match only once "." and ".." are worked out;
  // comparing the text as it stands would miss them.
  const std::pair<std::string, std::string> cases[] = {
      {"ff6.smc", "ff6.smc is ff6.smc itself" + another},
      {"./ff6.smc", "./ff6.smc is ff6.smc itself" + another},
      {"ff6.smc.BAK", "ff6.smc.BAK is ff6.smc's backup" + another},
      {"sub/../ff6.smc.BAK", "sub/../ff6.smc.BAK is ff6.smc's backup" + another},
  };
  for (const auto& [output, message] : cases) {
    TRunRequest state = StateFor("ff6.smc", false, true);
    state.OutputName = output;
    test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
    EXPECT_EQ(RunPatch(state, dialogs, memory, patches), TRunResult::Failed);
    // The full list again: the refusal is the one thing said.
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"error: Patch unsuccessful: " + message});
    EXPECT_EQ(memory.Bytes("ff6.smc"), original);
    EXPECT_EQ(memory.Bytes("ff6.smc.BAK"), original);
  }
  // On the disk, by the files' identity: a hard link to ROM, or to its
  // backup, and a backup that does not exist yet, by its name.
  const std::string hard = dir.File("hard.smc");
  // Another name for the same file: no comparison of paths could tell, only the file's identity.
  std::filesystem::create_hard_link(rom, hard);
  for (const std::string& output : {hard, rom + ".BAK"}) {
    TRunRequest state = ToOutput();
    state.OutputName = output;
    test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
    EXPECT_EQ(Run(state, dialogs), TRunResult::Failed);
    EXPECT_EQ(dialogs.shown.back(), "error: Patch unsuccessful: " + output + " is " + rom +
                                        (output == hard ? " itself" : "'s backup") + another);
    EXPECT_TRUE(files.opened.empty());  // Refused before ROM is even opened.
    EXPECT_EQ(ReadAll(rom), original);
    // No .BAK appears, although its name was given as the output.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "hard.smc"}));
  }
}

#ifndef _WIN32
// The kind of variable that C++ lets a signal handler write to.
volatile std::sig_atomic_t caught = 0;
void Catch(int signal) {
  caught = signal;
}

/// Takes `signal` with Catch while it lives, so that it ends no test.
class CatchSignal {
 public:
  explicit CatchSignal(int signal) : signal_(signal) {
    // Cleared first, so that a signal caught in an earlier pass does not count for this one.
    caught = 0;
    struct sigaction action {};
    action.sa_handler = Catch;
    ::sigaction(signal_, &action, &saved_);
  }
  // Puts back whatever was set before, also when a test leaves its block early.
  ~CatchSignal() { ::sigaction(signal_, &saved_, nullptr); }
  // A copy would restore the saved action a second time.
  CatchSignal(const CatchSignal&) = delete;
  CatchSignal& operator=(const CatchSignal&) = delete;

 private:
  int signal_;
  struct sigaction saved_ {};
};

TEST_F(OutputRunTest, AnInterruptGivesTheCopyUpThenTakesEffect) {
  const Bytes earlier(100, 0x42);
  // Each of these would end the test program if nothing took it.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    for (const bool existing : {false, true}) {
      SCOPED_TRACE(std::to_string(signal) + (existing ? " over an earlier FILE" : ""));
      if (existing) WriteAll(out, earlier);
      // Set before the run and given up at the end of the pass, so each signal has its own handler
      // in place while it is raised.
      const CatchSignal handler(signal);
      // Raised from inside a write of the copy, so the signal comes while the copy is still
      // unfinished.
      files.onCopyWrite = [&](int) { ::raise(signal); };
      test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
      EXPECT_EQ(Run(ToOutput(), dialogs), TRunResult::Failed);
      // The interrupt came once the copy was gone; a program that takes it
      // with no handler ends there, and this message is never shown.
      EXPECT_EQ(caught, signal);
      EXPECT_EQ(dialogs.shown, std::vector<std::string>{"error: Patch unsuccessful: Interrupted: " +
                                                        out + " is as it was"});
      EXPECT_EQ(ReadAll(rom), original);
      const std::vector<std::string> names =
          existing ? std::vector<std::string>{"ff6.smc", "patched.smc"}
                   : std::vector<std::string>{"ff6.smc"};
      // No temporary copy may be left, and no new file where there was none.
      EXPECT_EQ(dir.Names(), names);
      if (existing) {
        EXPECT_EQ(ReadAll(out), earlier);
      }
      // Does nothing when the file is missing, so it serves both passes.
      std::filesystem::remove(out);
    }
  }
}

TEST_F(PatchRunTest, AnInterruptDuringTheBackupWaitsUntilItIsWhole) {
  const CatchSignal handler(SIGINT);
  // The same hook that breaks off a run to another file: here the copy being written is the
  // backup, and the run must finish it, patch the image and report success.
  files.onCopyWrite = [&](int) { ::raise(SIGINT); };
  test::ScriptedDialogs dialogs(TAnswer::Yes, test::Notes::Shown);
  EXPECT_EQ(Run(StateFor(rom, false, true), dialogs), TRunResult::Patched);
  EXPECT_EQ(caught, SIGINT);  // Once the backup was in place.
  EXPECT_EQ(ReadAll(rom + ".BAK"), original);
  // The backup has its proper name and no temporary copy is left beside it.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
}

#endif

TEST_F(OutputRunTest, ARomTooSmallToBeAnImageMakesNoFile) {
  // 100 bytes, far below the 32768 of the smallest image, so the size check must hold on this path
  // too.
  WriteAll(rom, test::Pattern(100));
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  EXPECT_EQ(Run(ToOutput(), dialogs), TRunResult::Failed);
  EXPECT_EQ(dialogs.shown.back(),
            "error: Patch unsuccessful: " + rom + " is not a ROM image (100 bytes)");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
}

TEST_F(OutputRunTest, AMissingRomIsReportedAsInPlace) {
  std::filesystem::remove(rom);
  test::ScriptedDialogs dialogs(TAnswer::No, test::Notes::Shown);
  EXPECT_EQ(Run(ToOutput(), dialogs), TRunResult::RomMissing);
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"information: Rom file does not exist!"});
  // The folder stays empty: no output file and no temporary copy is made for an image that is not
  // there.
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace quillane
