// The check that the floor can't drift from the applier: every way of
// patching the benchmark times leaves what quillane-cli leaves.
#pragma once

#include "bench/workspace.h"

namespace quillane::bench {

/// Patches a fresh image in `space` with quillane-cli, then each again on a
/// fresh image with quillane_floor, the floor's writes in process and the
/// patch run in process, with and without a backup: each must leave the
/// same image, the same backup and no other file, byte for byte, and the
/// floor must make as many positioned writes as the applier. Otherwise the
/// benchmark stops and says where they differ.
void CheckFloor(const Workspace& space);

}  // namespace quillane::bench
