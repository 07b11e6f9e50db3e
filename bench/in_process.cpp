#include "bench/in_process.h"

#include "bench/floor.h"
#include "bench/timing.h"
#include "patchset/patchset.h"
#include "ui/patch_run.h"

namespace quillane::bench {
namespace {

/// Answers the backup question as it was told to and keeps the last
/// message, as a front end shows them.
class BenchDialogs : public RunDialogs {
 public:
  explicit BenchDialogs(bool backup) : backup_(backup) {}
  void ShowInformation(const std::string& text) override { shown_ = text; }
  TAnswer Confirm(const std::string&) override { return backup_ ? TAnswer::Yes : TAnswer::No; }
  void ShowError(const std::string& text) override { shown_ = text; }
  const std::string& Shown() const { return shown_; }

 private:
  bool backup_;
  std::string shown_;
};

/// The state of the window of a run with "All available fixes" on `rom`.
TRunState AllFixes(const std::string& rom) {
  TRunState state;
  state.RomName = rom;
  state.AllChecked = true;
  return state;
}

}  // namespace

void PatchRun(const std::string& rom, bool backup, FileSystem& files) {
  BenchDialogs dialogs(backup);
  if (RunPatch(AllFixes(rom), dialogs, files, BuiltinPatches()) != TRunResult::Patched) {
    Fail("The patch run failed: " + dialogs.Shown());
  }
}

void FloorInProcess(const std::string& rom, bool backup) {
  if (!FloorRun(rom.c_str(), backup).ok) Fail("The floor's writes failed");
}

}  // namespace quillane::bench
