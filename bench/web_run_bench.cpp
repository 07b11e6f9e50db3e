// The patch run as the browser page does it, natively and in this process:
// the image's bytes put in memory, "All available fixes" (MAIN, then ALL)
// applied by RunPatch on in-memory files, the patched bytes taken out.
// Prints the median of REPEATS runs in milliseconds, for tests/web/bench.mjs
// to set beside the page's own run.
//
// Usage: web_run_bench <image> [REPEATS]
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/in_process.h"
#include "bench/statistics.h"
#include "platform/memory_files.h"

namespace {

using namespace quillane::bench;

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: web_run_bench <image> [REPEATS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  const int repeats = argc > 2 ? std::stoi(argv[2]) : 15;
  const std::string rom = "ff6.smc";
  std::vector<double> times;
  std::size_t patchedSize = 0;
  for (int i = 0; i < repeats; ++i) {
    quillane::MemoryFileSystem files;
    const auto start = std::chrono::steady_clock::now();
    files.Put(rom, image);
    PatchRun(rom, false, files);
    const std::vector<std::uint8_t> patched = files.Bytes(rom);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    patchedSize = patched.size();
  }
  std::printf("%.3f %zu\n", Quantile(times, 0.5), patchedSize);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
