// The patch run as the browser page does it, natively and in this process:
// the image's bytes put in memory, "All available fixes" (MAIN, then ALL)
// applied by RunPatch on in-memory files, the patched bytes taken out.
// Prints the median of REPEATS runs in milliseconds, for tests/web/bench.mjs
// to set beside the page's own run.
//
// Usage: web_run_bench <image> [REPEATS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "patchset/builtin_patches.h"
#include "platform/memory_files.h"
#include "run/patch_run.h"
#include "tests/test_util.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: web_run_bench <image> [REPEATS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  const int repeats = argc > 2 ? std::stoi(argv[2]) : 15;
  const quillane::TRunRequest state{"ff6.smc", {"main", "all"}, {}, {}};
  quillane::test::ScriptedDialogs dialogs(quillane::TAnswer::No);
  std::vector<double> times;
  std::size_t patchedSize = 0;
  for (int i = 0; i < repeats; ++i) {
    quillane::MemoryFileSystem files;
    const auto start = std::chrono::steady_clock::now();
    files.Put(state.RomName, image);
    if (quillane::RunPatch(state, dialogs, files, quillane::BuiltinPatches()) !=
        quillane::TRunResult::Patched) {
      std::fprintf(stderr, "%s\n", dialogs.last.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> patched = files.Bytes(state.RomName);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    patchedSize = patched.size();
  }
  std::sort(times.begin(), times.end());
  std::printf("%.3f %zu\n", times[times.size() / 2], patchedSize);
  return 0;
}
