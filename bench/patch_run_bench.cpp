// How long a whole patch run (MAIN, then ALL, then the flush that puts the
// result on the disk) takes on a 3,146,240-byte image, beside copying that
// image once with cp and once durably (cp, then sync of the copy), and how
// much memory the command line needs for it over its own baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "patcher/patcher.h"
#include "patchset/patchset.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using quillane::TPatcher;

constexpr std::size_t kImageSize = 3146240;

/// A folder holding a pristine image and a working copy, removed at exit.
class Workspace {
 public:
  Workspace() : dir_(fs::temp_directory_path() / ("quillane-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
    std::vector<char> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 131 + (i >> 9));
    std::ofstream(pristine(), std::ios::binary).write(image.data(), image.size());
    quillane::RealFileSystem().OpenReadWrite(pristine())->CommitToDisk();
  }
  ~Workspace() { fs::remove_all(dir_); }

  std::string pristine() const { return (dir_ / "pristine.smc").string(); }
  std::string target() const { return (dir_ / "ff6.smc").string(); }
  std::string copy() const { return (dir_ / "copy.smc").string(); }
  /// A fresh target, already on the disk as a user's image is: the run's
  /// flush then pays for what the run wrote, not for this copy.
  void Reset() const {
    fs::copy_file(pristine(), target(), fs::copy_options::overwrite_existing);
    quillane::RealFileSystem().OpenReadWrite(target())->CommitToDisk();
  }

 private:
  fs::path dir_;
};

const Workspace& Space() {
  static const Workspace space;
  return space;
}

/// Runs a program to its end; gives its peak resident memory in KiB.
long RunProgram(std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

void PatchRun(benchmark::State& state, bool backup) {
  const Workspace& space = Space();
  quillane::test::RecordingFileSystem files;  // The real files, positioned writes counted.
  for (auto _ : state) {
    state.PauseTiming();
    space.Reset();
    files.writes.clear();
    state.ResumeTiming();
    TPatcher patcher(space.target(), backup, files, quillane::BuiltinPatches());
    patcher.ApplyPatch("main");
    patcher.ApplyPatch("all");
    patcher.CommitToDisk();
  }
  state.counters["writes_per_run"] = static_cast<double>(files.writes.size());
}

void BM_PatchRunWithoutBackup(benchmark::State& state) {
  PatchRun(state, false);
}
void BM_PatchRunWithBackup(benchmark::State& state) {
  PatchRun(state, true);
}

void BM_CopyImageWithCp(benchmark::State& state) {
  const Workspace& space = Space();
  for (auto _ : state) RunProgram({"cp", space.pristine(), space.copy()});
}

void BM_DurableCopyWithCpAndSync(benchmark::State& state) {
  const Workspace& space = Space();
  for (auto _ : state) {
    RunProgram({"cp", space.pristine(), space.copy()});
    RunProgram({"sync", space.copy()});
  }
}

void CliRun(benchmark::State& state, const char* backup) {
  const Workspace& space = Space();
  long peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    space.Reset();
    state.ResumeTiming();
    peak = RunProgram({QUILLANE_CLI_PATH, "--all", backup, space.target()});
  }
  long baseline = RunProgram({QUILLANE_CLI_PATH, "--version"});
  state.counters["peak_KiB"] = static_cast<double>(peak);
  state.counters["over_baseline_KiB"] = static_cast<double>(peak - baseline);
}

void BM_CliRunWithoutBackup(benchmark::State& state) {
  CliRun(state, "--no-backup");
}
void BM_CliRunWithBackup(benchmark::State& state) {
  CliRun(state, "--backup");
}

BENCHMARK(BM_PatchRunWithoutBackup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchRunWithBackup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyImageWithCp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DurableCopyWithCpAndSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliRunWithoutBackup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliRunWithBackup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
