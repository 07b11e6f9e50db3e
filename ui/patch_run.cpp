#include "ui/patch_run.h"

#include <memory>

#include "patcher/backup.h"
#include "patcher/layout.h"
#include "patcher/patcher.h"
#include "patchset/patchset.h"

namespace quillane {
namespace {

void ApplyAll(TPatcher& patcher, const TRunState& state) {
  for (const std::string& key : PatchKeys(state)) patcher.ApplyPatch(key);
}

/// Patches RomName in place with a patcher that the caller keeps.
void PatchInPlace(const TRunState& state, bool backup, RunDialogs& dialogs, FileSystem& files,
                  const PatchSource& patches, std::unique_ptr<TPatcher>& patcher) {
  patcher = std::make_unique<TPatcher>(state.RomName, backup, files, patches);
  const Layout layout = patcher->UseLayoutOfTarget(BuiltinPatchKeys());
  ApplyAll(*patcher, state);
  patcher->CommitToDisk();
  if (layout == Layout::NoCopierHeader) dialogs.NoteHeaderless();
  dialogs.ShowInformation(state.RomName + kPatchedSuffix);
}

/// Patches a copy of RomName made beside OutputName and moves it there
/// only once it is patched and on the disk.
void PatchCopy(const TRunState& state, RunDialogs& dialogs, FileSystem& files,
               const PatchSource& patches) {
  std::unique_ptr<File> source = files.OpenShared(state.RomName);
  const Layout layout = DecideLayout(*source, patches, BuiltinPatchKeys());
  TemporaryCopy copy(files, *source, state.OutputName);
  source.reset();
  copy.Close();
  {
    TPatcher patcher(copy.Path(), false, files, patches, OffsetShift(layout));
    ApplyAll(patcher, state);
    patcher.CommitToDisk();
  }
  copy.MoveTo(state.OutputName);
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

TRunResult RunPatch(const TRunState& state, RunDialogs& dialogs, FileSystem& files,
                    const PatchSource& patches) {
  if (!RomFileExists(state, dialogs, files)) return TRunResult::RomMissing;
  const bool toCopy = !state.OutputName.empty();
  const TAnswer answer = toCopy ? TAnswer::No : dialogs.Confirm(kBackupQuestion);
  if (answer == TAnswer::Cancel) return TRunResult::Cancelled;

  // The patcher outlives the last message, so the target stays open and
  // locked until the user has read how the run ended.
  std::unique_ptr<TPatcher> patcher;
  try {
    if (toCopy) {
      PatchCopy(state, dialogs, files, patches);
    } else {
      PatchInPlace(state, answer == TAnswer::Yes, dialogs, files, patches, patcher);
    }
    return TRunResult::Patched;
  } catch (const EInvalidFile& error) {
    dialogs.ShowError(error.what());
  } catch (const std::exception& error) {
    dialogs.ShowError(kUnsuccessfulPrefix + std::string(error.what()));
  }
  return TRunResult::Failed;
}

TRunResult RunPatch(const TRunState& state, RunDialogs& dialogs) {
  return RunPatch(state, dialogs, RealFileSystem(), BuiltinPatches());
}

}  // namespace quillane
