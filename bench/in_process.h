// The two runs the benchmark times in its own process: the patch run as
// the front ends call it, and the floor's writes. Each stops the benchmark
// when it fails.
#pragma once

#include <string>

#include "platform/file.h"

namespace quillane::bench {

/// RunPatch of "All available fixes" (MAIN, then ALL) on `rom` in `files`,
/// with the built-in patches, the backup question answered Yes or No as
/// `backup` says; like the windows' dialogs it shows no note about the
/// image. It pays for everything a user's run does.
void PatchRun(const std::string& rom, bool backup, FileSystem& files = RealFileSystem());

/// The floor's writes (bench/floor.h) on `rom`.
void FloorInProcess(const std::string& rom, bool backup);

}  // namespace quillane::bench
