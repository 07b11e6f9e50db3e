/*
 * Wraps the patch run and the floor's writes so that any result but success goes to Fail, and a
 * run that broke off early can't be timed as a quick one.
 */
#include "bench/in_process.h"

#include "bench/floor.h"
#include "bench/timing.h"
#include "patchset/builtin_patches.h"
#include "run/patch_run.h"
#include "tests/test_util.h"

namespace quillane::bench {
namespace {

/// The run "All available fixes" asks for on `rom`.
TRunRequest AllFixes(const std::string& rom) { return {rom, {"main", "all"}, {}, {}}; }

}  // namespace

void PatchRun(const std::string& rom, bool backup, FileSystem& files) {
  // The answer is settled beforehand, so no question waits for a user.
  test::ScriptedDialogs dialogs(backup ? TAnswer::Yes : TAnswer::No);
  if (RunPatch(AllFixes(rom), dialogs, files, BuiltinPatches()) != TRunResult::Patched) {
    Fail("The patch run failed: " + dialogs.last);
  }
}

void FloorInProcess(const std::string& rom, bool backup) {
  if (!FloorRun(rom.c_str(), backup).ok) Fail("The floor's writes failed");
}

}  // namespace quillane::bench
