// How a whole patch run (MAIN, then ALL, then the flush that puts the
// result on the disk) of the stand-in image compares with its floor
// (bench/floor.h), the least that makes the same positioned writes and
// flushes: the whole quillane-cli process against the floor program, and
// the patch run as the front ends call it against the floor's writes in
// this process, each with and without a backup. Before timing, every one
// of them patches a fresh image and must leave what quillane-cli leaves,
// byte for byte. Each comparison is timed pair by pair, the two sides
// alternating which goes first, every run starting from a fresh copy of the
// stand-in image already on the disk (the copy and its flush outside the
// timing), and is given as the median of the pairs' ratios, so that a
// machine's slow and quick spells fall on both sides alike. cp and a
// durable copy (cp, then sync of the copy) are printed beside them for
// reference.
//
// quillane_bench [--pairs N] [--check]
//   --pairs N  pairs per comparison (default 31)
//   --check    only check that the floor leaves what quillane-cli leaves
// It works in QUILLANE_BENCH_DIR (else the working directory), which must
// be on a real disk for timing: in memory a flush costs nothing.
#include <fcntl.h>
#include <linux/magic.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "patchset/builtin_patches.h"
#include "tests/test_util.h"
#include "run/patch_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quillane::test::Bytes;

/// What one run cost.
struct Sample {
  double ms = 0;      ///< Wall-clock time.
  double cpuMs = 0;   ///< User and system CPU time.
  double faults = 0;  ///< Page faults, minor and major.
};

/// Stops the benchmark with `text`; the folder it worked in is removed.
[[noreturn]] void Fail(const std::string& text) {
  throw std::runtime_error(text);
}

double Ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// Runs a program to its end, its standard streams on /dev/null; the
/// benchmark stops unless it exits with `expected`.
Sample RunProgram(const std::vector<std::string>& args, int expected = 0) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("Cannot start " + args[0] + ": " + std::strerror(error));
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const Sample sample{MsSince(start), Ms(usage.ru_utime) + Ms(usage.ru_stime),
                      static_cast<double>(usage.ru_minflt + usage.ru_majflt)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) Fail(args[0] + " failed");
  return sample;
}

/// Times `run` in this process.
Sample InProcess(const std::function<void()>& run) {
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  const Clock::time_point start = Clock::now();
  run();
  Sample sample{MsSince(start)};
  ::getrusage(RUSAGE_SELF, &after);
  sample.cpuMs =
      Ms(after.ru_utime) + Ms(after.ru_stime) - Ms(before.ru_utime) - Ms(before.ru_stime);
  sample.faults =
      static_cast<double>(after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt);
  return sample;
}

/// The run "All available fixes" asks for on `rom`.
quillane::TRunRequest AllFixes(const std::string& rom) {
  return {rom, {"main", "all"}, {}, {}};
}

/// The patch run as the front ends call it: RunPatch on the real files
/// with the built-in patches.
void PatchRun(const std::string& rom, bool backup) {
  quillane::test::ScriptedDialogs dialogs(backup ? quillane::TAnswer::Yes : quillane::TAnswer::No);
  if (quillane::RunPatch(AllFixes(rom), dialogs) != quillane::TRunResult::Patched) {
    Fail("The patch run failed: " + dialogs.last);
  }
}

void FloorInProcess(const std::string& rom, bool backup) {
  if (!quillane::bench::FloorRun(rom.c_str(), backup).ok) Fail("The floor's writes failed");
}

/// The folder the benchmark works in. For timing, refuses one that lives
/// in memory, where a flush costs nothing and the figures would flatter
/// the run.
fs::path BenchFolder(bool timing) {
  const char* chosen = std::getenv("QUILLANE_BENCH_DIR");
  const fs::path folder = fs::absolute(chosen && *chosen ? chosen : ".").lexically_normal();
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) Fail("Cannot examine " + folder.string());
  if (timing && (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC)) {
    Fail(folder.string() + " is in memory (tmpfs): give QUILLANE_BENCH_DIR on a real disk");
  }
  std::printf("Working in %s (file system type 0x%lx)\n", folder.c_str(),
              static_cast<unsigned long>(info.f_type));
  return folder / ("quillane-bench-" + std::to_string(::getpid()));
}

/// Pushes a file's data to the disk.
void Flush(const std::string& path) {
  quillane::RealFileSystem().OpenShared(path)->CommitToDisk();
}

/// A folder holding the pristine stand-in image and the image a run
/// patches, removed at exit.
class Workspace {
 public:
  explicit Workspace(bool timing) : dir_(BenchFolder(timing)) {
    fs::create_directories(dir_);
    RunProgram({QUILLANE_MAKE_IMAGE_PATH, Pristine()});
    Flush(Pristine());
  }
  ~Workspace() { fs::remove_all(dir_); }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string Pristine() const { return (dir_ / "pristine.smc").string(); }
  std::string Target() const { return (dir_ / "ff6.smc").string(); }
  std::string Backup() const { return Target() + ".BAK"; }
  std::string Copy() const { return (dir_ / "copy.smc").string(); }

  /// A fresh target, already on the disk as a user's image is, with no
  /// backup beside it and no copy: a run's flush then pays for what the
  /// run wrote, and cp makes a new file, as for a user.
  void Reset() const {
    fs::remove(Backup());
    fs::remove(Copy());
    fs::copy_file(Pristine(), Target(), fs::copy_options::overwrite_existing);
    Flush(Target());
    ::sync();
  }

  /// Everything the folder holds, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path dir_;
};

/// What a run left in the folder.
struct Outcome {
  Bytes image, backup;
  std::vector<std::string> names;
};

Outcome Left(const Workspace& space) {
  Outcome outcome{quillane::test::ReadAll(space.Target()), {}, space.Names()};
  if (fs::exists(space.Backup())) outcome.backup = quillane::test::ReadAll(space.Backup());
  return outcome;
}

/// Where two byte strings first differ, as text.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
  const auto [at, other] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(at - a.begin());
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

/// Every way of patching that is timed leaves, on a fresh image, what
/// quillane-cli leaves: the same image, the same backup and no other file;
/// and the floor makes as many positioned writes as the applier.
void CheckFloor(const Workspace& space) {
  const Bytes pristine = quillane::test::ReadAll(space.Pristine());
  for (const bool backup : {false, true}) {
    const char* path = backup ? "with a backup" : "without a backup";
    space.Reset();
    RunProgram({QUILLANE_CLI_PATH, "--all", backup ? "--backup" : "--no-backup", space.Target()});
    const Outcome expected = Left(space);
    if (expected.image == pristine) Fail("quillane-cli left the image unpatched");
    if (backup && expected.backup != pristine) Fail("quillane-cli's backup is not the image");

    const struct {
      const char* who;
      std::function<void()> run;
    } others[] = {
        {"quillane_floor",
         [&] {
           std::vector<std::string> args{QUILLANE_FLOOR_PATH, space.Target()};
           if (backup) args.insert(args.begin() + 1, "--backup");
           RunProgram(args);
         }},
        {"the floor in process", [&] { FloorInProcess(space.Target(), backup); }},
        {"the patch run in process", [&] { PatchRun(space.Target(), backup); }},
    };
    for (const auto& other : others) {
      space.Reset();
      other.run();
      const Outcome got = Left(space);
      const std::string who = std::string(other.who) + " " + path;
      if (got.image != expected.image) {
        Fail(who + " wrote another image than quillane-cli: " +
             FirstDifference(got.image, expected.image));
      }
      if (got.backup != expected.backup) {
        Fail(who + " left another backup than quillane-cli: " +
             FirstDifference(got.backup, expected.backup));
      }
      if (got.names != expected.names) {
        Fail(who + " left " + Joined(got.names) + "; quillane-cli " + Joined(expected.names));
      }
    }
  }
  space.Reset();
  quillane::test::RecordingFileSystem files;
  quillane::test::ScriptedDialogs dialogs(quillane::TAnswer::No);
  quillane::RunPatch(AllFixes(space.Target()), dialogs, files, quillane::BuiltinPatches());
  space.Reset();
  const std::size_t floorWrites = quillane::bench::FloorRun(space.Target().c_str(), false).writes;
  if (floorWrites != files.writes.size()) {
    Fail("The floor made " + std::to_string(floorWrites) + " positioned writes, the applier " +
         std::to_string(files.writes.size()));
  }
  space.Reset();
  std::printf(
      "Floor check passed: quillane_floor and the floor in process write the image and its "
      "backup\nbyte for byte as quillane-cli does, with the applier's %zu positioned writes.\n",
      floorWrites);
}

/// One side of a comparison: what sets the folder up, outside the timing,
/// and the timed run.
struct Side {
  std::string name;
  std::function<void()> prepare;
  std::function<Sample()> run;
};

struct Pairs {
  std::vector<Sample> a, b;
  std::vector<double> ratios;     ///< a's time over b's, pair by pair.
  std::vector<double> cpuRatios;  ///< a's CPU time over b's, pair by pair.
};

/// Times `a` and `b` in `count` pairs, alternating which goes first, after
/// one pair that is not kept.
Pairs TimePairs(const Side& a, const Side& b, int count) {
  Pairs pairs;
  for (int i = -1; i < count; ++i) {
    Sample first, second;
    const Side& one = i % 2 == 0 ? a : b;
    const Side& two = i % 2 == 0 ? b : a;
    one.prepare();
    first = one.run();
    two.prepare();
    second = two.run();
    if (i < 0) continue;
    const Sample& sa = i % 2 == 0 ? first : second;
    const Sample& sb = i % 2 == 0 ? second : first;
    pairs.a.push_back(sa);
    pairs.b.push_back(sb);
    pairs.ratios.push_back(sa.ms / sb.ms);
    pairs.cpuRatios.push_back(sa.cpuMs / sb.cpuMs);
  }
  return pairs;
}

/// The value a fraction `q` of the way through the sorted values.
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double at = q * static_cast<double>(values.size() - 1);
  const std::size_t low = static_cast<std::size_t>(at);
  const std::size_t high = std::min(low + 1, values.size() - 1);
  return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

double Median(const std::vector<Sample>& samples, double Sample::*field) {
  std::vector<double> values;
  for (const Sample& sample : samples) values.push_back(sample.*field);
  return Quantile(values, 0.5);
}

void PrintSide(const std::string& name, const std::vector<Sample>& samples) {
  std::printf("  %-44s %7.2f ms  CPU %6.2f ms  %6.0f page faults\n", name.c_str(),
              Median(samples, &Sample::ms), Median(samples, &Sample::cpuMs),
              Median(samples, &Sample::faults));
}

/// A goal's line: the median ratio against the goal, and by how much it is missed.
struct Goal {
  std::string what;
  double ratio, limit, floorMs;
};

std::string Verdict(const Goal& goal) {
  char text[160];
  if (goal.ratio <= goal.limit) {
    std::snprintf(text, sizeof text, "goal at most %.2f x: met", goal.limit);
  } else {
    std::snprintf(text, sizeof text, "goal at most %.2f x: not met, %.3f x (%.2f ms) over",
                  goal.limit, goal.ratio - goal.limit, (goal.ratio - goal.limit) * goal.floorMs);
  }
  return text;
}

/// Prints one comparison; gives its goal when it has one (`limit` > 0).
Goal Report(const std::string& title, const Side& a, const Side& b, const Pairs& pairs,
            double limit) {
  std::printf("\n%s\n", title.c_str());
  PrintSide(a.name, pairs.a);
  PrintSide(b.name, pairs.b);
  const double ratio = Quantile(pairs.ratios, 0.5);
  std::printf("  ratio, median of %zu pairs: %.3f x (middle half %.3f to %.3f)",
              pairs.ratios.size(), ratio, Quantile(pairs.ratios, 0.25),
              Quantile(pairs.ratios, 0.75));
  const Goal goal{title, ratio, limit, Median(pairs.b, &Sample::ms)};
  std::printf("%s\n", limit > 0 ? ("; " + Verdict(goal)).c_str() : "");
  // CPU time, which a busy machine's other work disturbs less than the clock.
  std::printf("  CPU time ratio, median of the pairs: %.3f x\n", Quantile(pairs.cpuRatios, 0.5));
  return goal;
}

/// The system's load averages over 1, 5 and 15 minutes, as text.
std::string LoadAverage() {
  double load[3] = {};
  if (::getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", load[0], load[1], load[2]);
  return text;
}

int Main(int argc, char** argv) {
  int count = 31;
  bool checkOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--check") {
      checkOnly = true;
    } else if (arg == "--pairs" && i + 1 < argc) {
      count = std::atoi(argv[++i]);
    } else {
      Fail("Usage: quillane_bench [--pairs N] [--check]");
    }
  }
  if (count < 1) Fail("--pairs needs a number above 0");

  const Workspace space(!checkOnly);
  CheckFloor(space);
  if (checkOnly) return 0;

  const std::string target = space.Target();
  const auto reset = [&] { space.Reset(); };
  const auto cli = [&](bool backup) {
    return Side{std::string("quillane-cli --all ") + (backup ? "--backup" : "--no-backup"), reset,
                [=] {
                  return RunProgram(
                      {QUILLANE_CLI_PATH, "--all", backup ? "--backup" : "--no-backup", target});
                }};
  };
  const auto floor = [&](bool backup) {
    return Side{std::string("quillane_floor") + (backup ? " --backup" : ""), reset, [=] {
                  return backup ? RunProgram({QUILLANE_FLOOR_PATH, "--backup", target})
                                : RunProgram({QUILLANE_FLOOR_PATH, target});
                }};
  };
  const auto patchRun = [&](bool backup) {
    return Side{std::string("RunPatch, ") + (backup ? "backup: Yes" : "backup: No"), reset,
                [=] { return InProcess([=] { PatchRun(target, backup); }); }};
  };
  const auto floorInProcess = [&](bool backup) {
    return Side{std::string("the floor's writes") + (backup ? ", with the backup" : ""), reset,
                [=] { return InProcess([=] { FloorInProcess(target, backup); }); }};
  };
  std::vector<double> cpTimes;
  const Side durableCopy{
      "durable copy: cp, then sync of the copy", reset, [&] {
        Sample cp = RunProgram({"cp", space.Pristine(), space.Copy()});
        cpTimes.push_back(cp.ms);
        const Sample sync = RunProgram({"sync", space.Copy()});
        return Sample{cp.ms + sync.ms, cp.cpuMs + sync.cpuMs, cp.faults + sync.faults};
      }};

  std::printf("Load average: %s\n", LoadAverage().c_str());
  std::printf("\n%d pairs per comparison; medians of time, CPU time and page faults.\n", count);
  std::vector<Goal> goals;
  for (const bool backup : {false, true}) {
    const char* path = backup ? "with a backup" : "without a backup";
    const Side a = cli(backup), b = floor(backup);
    goals.push_back(
        Report(std::string("The whole process, ") + path, a, b, TimePairs(a, b, count), 1.10));
  }
  for (const bool backup : {false, true}) {
    const char* path = backup ? "with a backup" : "without a backup";
    const Side a = patchRun(backup), b = floorInProcess(backup);
    goals.push_back(Report(std::string("In process, ") + path, a, b, TimePairs(a, b, count), 1.05));
  }
  std::printf("\nReferences");
  for (const bool backup : {false, true}) {
    const Side a = floor(backup);
    Report(std::string("The floor program ") + (backup ? "with" : "without") +
               " a backup against a durable copy",
           a, durableCopy, TimePairs(a, durableCopy, count), 0);
  }
  std::vector<Sample> starts;
  for (int i = 0; i < count; ++i) starts.push_back(RunProgram({QUILLANE_CLI_PATH, "--version"}));
  std::vector<Sample> floorStarts;
  for (int i = 0; i < count; ++i) floorStarts.push_back(RunProgram({QUILLANE_FLOOR_PATH}, 2));
  std::printf("\nStarting a program, and nothing else\n");
  PrintSide("quillane-cli --version", starts);
  PrintSide("quillane_floor with no arguments", floorStarts);
  std::printf("  cp of the image, median: %.2f ms\n", Quantile(cpTimes, 0.5));
  std::printf("\nLoad average: %s\n", LoadAverage().c_str());
  std::printf("\nGoals against the floor (median of the pairs' ratios):\n");
  for (const Goal& goal : goals) {
    std::printf("  %-34s %6.3f x  %s\n", goal.what.c_str(), goal.ratio, Verdict(goal).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
}
