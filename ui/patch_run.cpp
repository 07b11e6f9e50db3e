#include "ui/patch_run.h"

#include <memory>
#include <optional>

#include "patcher/backup.h"
#include "patcher/clean_backup.h"
#include "patcher/patch_set.h"
#include "patcher/patcher.h"
#include "patchset/patchset.h"

namespace quillane {
namespace {

void ApplyAll(TPatcher& patcher, const TRunState& state) {
  const std::vector<std::string> keys = PatchKeys(state);
  for (const std::string& key : keys) patcher.ApplyPatch(key);
  patcher.WriteGrowthGaps(keys);
}

/// Backs the open image up to RomName + ".BAK", unless that file already
/// holds the image before any patch while this one holds some: then it is
/// what the user wants back, and it stays.
void BackUp(const TRunState& state, File& image, Layout layout, RunDialogs& dialogs,
            FileSystem& files, const PatchSet& set) {
  const std::string backup = state.RomName + ".BAK";
  if (BackupIsUnpatchedOriginal(files, image, layout, backup, set)) {
    dialogs.NoteBackupKept(backup);
    return;
  }
  BackupFile(files, image, backup);
}

/// Reads the start of the open image at `path` once, decides its layout by
/// it and shows the front end what was read.
Layout Examine(const std::string& path, File& image, RunDialogs& dialogs, const PatchSet& set) {
  const std::uint64_t size = image.Size();
  CheckIsImage(path, size);
  // Held only until the layout is decided and the image examined: it
  // shows the file as it is, and the run then changes it.
  const std::unique_ptr<HeldBytes> start = ReadPatchReach(image);
  const Layout layout = DecideLayout(start->Bytes(), size, set);
  dialogs.ExamineImage({path, image, start->Bytes(), size, layout, set});
  return layout;
}

/// Patches RomName in place with a patcher that the caller keeps. The image
/// is opened once, exclusively, before anything is read or written, and
/// that one handle serves the backup, the layout and the patching.
void PatchInPlace(const TRunState& state, bool backup, RunDialogs& dialogs, FileSystem& files,
                  const PatchSet& set, std::unique_ptr<TPatcher>& patcher) {
  std::unique_ptr<File> image = files.OpenReadWrite(state.RomName);
  const Layout layout = Examine(state.RomName, *image, dialogs, set);
  if (backup) BackUp(state, *image, layout, dialogs, files, set);
  patcher = std::make_unique<TPatcher>(std::move(image), state.RomName, set, OffsetShift(layout));
  ApplyAll(*patcher, state);
  patcher->CommitToDisk();
  if (layout == Layout::NoCopierHeader) dialogs.NoteHeaderless();
  dialogs.ShowInformation(state.RomName + kPatchedSuffix);
}

/// Patches a copy of RomName made beside OutputName, through the handle
/// that created it, and moves it there only once it is patched and on the
/// disk. RomName is only read, under a shared lock held to the end.
void PatchCopy(const TRunState& state, RunDialogs& dialogs, FileSystem& files,
               const PatchSet& set) {
  std::unique_ptr<File> source = files.OpenShared(state.RomName);
  const Layout layout = Examine(state.RomName, *source, dialogs, set);
  {
    TemporaryCopy copy(files, *source, state.OutputName, source->Permissions());
    {
      TPatcher patcher(copy.Open(), state.OutputName, set, OffsetShift(layout));
      ApplyAll(patcher, state);
      patcher.CommitToDisk();
    }
    copy.MoveTo(state.OutputName);
  }  // An interrupt held back while the copy existed ends the run here.
  if (layout == Layout::NoCopierHeader) dialogs.NoteHeaderless();
  dialogs.ShowInformation(state.OutputName + kPatchedSuffix);
}

}  // namespace

std::vector<std::string> PatchKeys(const TRunState& state) {
  std::vector<std::string> keys;
  if (state.SpecificChecked) {
    for (const TFixBox& box : state.Fixes) {
      if (box.Checked) keys.push_back(box.Hint);
    }
    return keys;
  }
  keys.push_back("main");
  if (state.AllChecked) keys.push_back("all");
  return keys;
}

bool RomFileExists(const TRunState& state, RunDialogs& dialogs, FileSystem& files) {
  if (files.FileExists(state.RomName)) return true;
  dialogs.ShowInformation(kRomMissingText);
  return false;
}

namespace {

/// The run once the question is answered, with the set read.
TRunResult RunWithSet(const TRunState& state, TAnswer answer, RunDialogs& dialogs,
                      FileSystem& files, const PatchSet& set) {
  // The patcher outlives the last message, so the target stays open and
  // locked until the user has read how the run ended.
  std::unique_ptr<TPatcher> patcher;
  try {
    if (!state.OutputName.empty()) {
      PatchCopy(state, dialogs, files, set);
    } else {
      PatchInPlace(state, answer == TAnswer::Yes, dialogs, files, set, patcher);
    }
    return TRunResult::Patched;
  } catch (const EInvalidFile& error) {
    dialogs.ShowError(error.what());
  } catch (const std::exception& error) {
    dialogs.ShowError(kUnsuccessfulPrefix + std::string(error.what()));
  }
  return TRunResult::Failed;
}

/// Checks the image is there and asks about the backup: the answer, or
/// nothing when the run ends there, `ended` telling how.
std::optional<TAnswer> Start(const TRunState& state, RunDialogs& dialogs, FileSystem& files,
                             TRunResult& ended) {
  if (!RomFileExists(state, dialogs, files)) {
    ended = TRunResult::RomMissing;
    return std::nullopt;
  }
  const TAnswer answer = state.OutputName.empty() ? dialogs.Confirm(kBackupQuestion) : TAnswer::No;
  if (answer == TAnswer::Cancel) {
    ended = TRunResult::Cancelled;
    return std::nullopt;
  }
  return answer;
}

}  // namespace

TRunResult RunPatch(const TRunState& state, RunDialogs& dialogs, FileSystem& files,
                    const PatchSource& patches) {
  TRunResult ended = TRunResult::Failed;
  const std::optional<TAnswer> answer = Start(state, dialogs, files, ended);
  if (!answer) return ended;
  // Every patch is read once, here: the layout, the backup rule and the
  // applier all use this one parsed set.
  const PatchSet set(patches, BuiltinPatchKeys());
  return RunWithSet(state, *answer, dialogs, files, set);
}

TRunResult RunPatch(const TRunState& state, RunDialogs& dialogs, FileSystem& files,
                    const PatchSet& set) {
  TRunResult ended = TRunResult::Failed;
  const std::optional<TAnswer> answer = Start(state, dialogs, files, ended);
  if (!answer) return ended;
  return RunWithSet(state, *answer, dialogs, files, set);
}

TRunResult RunPatch(const TRunState& state, RunDialogs& dialogs) {
  return RunPatch(state, dialogs, RealFileSystem(), BuiltinPatches());
}

}  // namespace quillane
