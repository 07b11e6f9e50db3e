// What the benchmark times: the whole quillane-cli process against the
// floor program and the patch run in process against the floor's writes,
// with and without a backup, each against its goal; then, for reference,
// the floor program against a durable copy and each program's start alone.
#pragma once

#include <vector>

#include "bench/statistics.h"
#include "bench/workspace.h"

namespace quillane::bench {

/// Times every case in `space`, `count` pairs each, and prints each; gives
/// the goals, in the order they were printed.
std::vector<Goal> TimeCases(const Workspace& space, int count);

}  // namespace quillane::bench
