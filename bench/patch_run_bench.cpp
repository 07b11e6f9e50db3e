// How long a whole patch run (MAIN, then ALL, then the flush that puts the
// result on the disk) takes on the stand-in image, beside copying that image
// once with cp and once durably (cp, then sync of the copy), and how much
// memory the command line needs for it over its own baseline. Every timed
// run starts from a fresh copy of the stand-in image, already on the disk,
// as a user's first run does; the folder must be on a real disk, not in
// memory (QUILLANE_BENCH_DIR, else the working directory).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "patcher/backup.h"
#include "patcher/patcher.h"
#include "patchset/patchset.h"
#include "tests/test_util.h"

namespace {

namespace fs = std::filesystem;
using quillane::TPatcher;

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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << args[0] << " failed\n";
    std::exit(1);
  }
  return usage.ru_maxrss;
}

/// The folder the benchmark works in; refuses one that lives in memory,
/// where a flush costs nothing and the figures would flatter the run.
fs::path BenchFolder() {
  const char* chosen = std::getenv("QUILLANE_BENCH_DIR");
  fs::path folder = fs::absolute(chosen && *chosen ? chosen : ".");
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) {
    std::cerr << "Cannot examine " << folder << "\n";
    std::exit(1);
  }
  if (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC) {
    std::cerr << folder << " is in memory (tmpfs): give QUILLANE_BENCH_DIR on a real disk\n";
    std::exit(1);
  }
  std::cerr << "Working in " << folder << " (file system type 0x" << std::hex
            << static_cast<unsigned long>(info.f_type) << std::dec << ")\n";
  return folder / ("quillane-bench-" + std::to_string(::getpid()));
}

/// A folder holding the pristine stand-in image and a working copy, removed at exit.
class Workspace {
 public:
  Workspace() : dir_(BenchFolder()) {
    fs::create_directories(dir_);
    RunProgram({QUILLANE_MAKE_IMAGE_PATH, pristine()});
    quillane::RealFileSystem().OpenReadWrite(pristine())->CommitToDisk();
  }
  ~Workspace() { fs::remove_all(dir_); }

  std::string pristine() const { return (dir_ / "pristine.smc").string(); }
  std::string target() const { return (dir_ / "ff6.smc").string(); }
  std::string copy() const { return (dir_ / "copy.smc").string(); }
  /// A fresh target, already on the disk as a user's image is, and no
  /// backup left by an earlier run: the run's flush then pays for what the
  /// run wrote, not for this copy.
  void Reset() const {
    fs::remove(target() + ".BAK");
    fs::copy_file(pristine(), target(), fs::copy_options::overwrite_existing);
    quillane::RealFileSystem().OpenReadWrite(target())->CommitToDisk();
    ::sync();
  }
  /// No copy yet, so that cp creates one as it would for a user.
  void RemoveCopy() const {
    fs::remove(copy());
    ::sync();
  }

 private:
  fs::path dir_;
};

const Workspace& Space() {
  static const Workspace space;
  return space;
}

void PatchRun(benchmark::State& state, bool backup) {
  const Workspace& space = Space();
  quillane::test::RecordingFileSystem files;  // The real files, positioned writes counted.
  for (auto _ : state) {
    state.PauseTiming();
    space.Reset();
    files.writes.clear();
    state.ResumeTiming();
    const quillane::PatchSet set(quillane::BuiltinPatches(), quillane::BuiltinPatchKeys());
    std::unique_ptr<quillane::File> image = files.OpenReadWrite(space.target());
    if (backup) quillane::BackupFile(files, *image, space.target() + ".BAK");
    TPatcher patcher(std::move(image), space.target(), set);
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
  for (auto _ : state) {
    state.PauseTiming();
    space.RemoveCopy();
    state.ResumeTiming();
    RunProgram({"cp", space.pristine(), space.copy()});
  }
}

void BM_DurableCopyWithCpAndSync(benchmark::State& state) {
  const Workspace& space = Space();
  for (auto _ : state) {
    state.PauseTiming();
    space.RemoveCopy();
    state.ResumeTiming();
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

/// What starting the program costs by itself: the part of a whole run that
/// a busy machine's scheduler makes longest.
void BM_CliVersionOnly(benchmark::State& state) {
  for (auto _ : state) RunProgram({QUILLANE_CLI_PATH, "--version"});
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
BENCHMARK(BM_CliVersionOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliRunWithoutBackup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliRunWithBackup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
