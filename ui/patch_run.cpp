#include "ui/patch_run.h"

#include <memory>

#include "patcher/patcher.h"
#include "patchset/patchset.h"

namespace quillane {
namespace {

constexpr std::uint64_t kBankSize = 32 * 1024;
constexpr std::int64_t kCopierHeaderSize = 512;

}  // namespace

bool IsHeaderless(std::uint64_t size) {
  return size != 0 && size % kBankSize == 0;
}

std::int64_t OffsetShiftFor(std::uint64_t size) {
  return IsHeaderless(size) ? -kCopierHeaderSize : 0;
}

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
  TAnswer answer = dialogs.Confirm(kBackupQuestion);
  if (answer == TAnswer::Cancel) return TRunResult::Cancelled;

  // The patcher outlives the last message, so the target stays open and
  // locked until the user has read how the run ended.
  std::unique_ptr<TPatcher> patcher;
  try {
    const std::int64_t shift = OffsetShiftFor(files.FileSize(state.RomName));
    patcher =
        std::make_unique<TPatcher>(state.RomName, answer == TAnswer::Yes, files, patches, shift);
    for (const std::string& key : PatchKeys(state)) patcher->ApplyPatch(key);
    if (shift != 0) dialogs.NoteHeaderless();
    dialogs.ShowInformation(state.RomName + kPatchedSuffix);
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
