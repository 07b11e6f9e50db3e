#include "bench/cases.h"

#include <cstdio>
#include <string>

#include "bench/in_process.h"
#include "bench/timing.h"

namespace quillane::bench {
namespace {

/// The whole quillane-cli process, as a user starts it, on a fresh `image`.
Side Cli(const Workspace& space, bool backup, Image image = Image::Known) {
  const std::vector<std::string> command = CliCommand(space, backup);
  return Side{std::string("quillane-cli --all ") + (backup ? "--backup" : "--no-backup"),
              [&space, image] { space.Reset(image); }, [=] { return RunProgram(command); }};
}

/// The floor as a program of its own, on a fresh `image`.
Side FloorProgram(const Workspace& space, bool backup, Image image = Image::Known) {
  const std::vector<std::string> command = FloorCommand(space, backup);
  return Side{std::string("quillane_floor") + (backup ? " --backup" : ""),
              [&space, image] { space.Reset(image); }, [=] { return RunProgram(command); }};
}

/// The patch run as the front ends call it, in this process.
Side PatchRunInProcess(const Workspace& space, bool backup) {
  const std::string target = space.Target();
  return Side{std::string("RunPatch, ") + (backup ? "backup: Yes" : "backup: No"),
              [&space] { space.Reset(); },
              [=] { return InProcess([=] { PatchRun(target, backup); }); }};
}

/// The floor's writes in this process.
Side FloorWrites(const Workspace& space, bool backup) {
  const std::string target = space.Target();
  return Side{std::string("the floor's writes") + (backup ? ", with the backup" : ""),
              [&space] { space.Reset(); },
              [=] { return InProcess([=] { FloorInProcess(target, backup); }); }};
}

/// cp of the pristine image, then sync of the copy; each cp's time is kept in `cpTimes`.
Side DurableCopy(const Workspace& space, std::vector<double>& cpTimes) {
  return Side{"durable copy: cp, then sync of the copy", [&space] { space.Reset(); }, [&] {
                const Sample cp = RunProgram({"cp", space.Pristine(), space.Copy()});
                cpTimes.push_back(cp.ms);
                const Sample sync = RunProgram({"sync", space.Copy()});
                return Sample{cp.ms + sync.ms, cp.cpuMs + sync.cpuMs, cp.faults + sync.faults};
              }};
}

/// `count` starts of a program that does nothing else.
std::vector<Sample> Starts(const std::vector<std::string>& args, int expected, int count) {
  std::vector<Sample> starts;
  for (int i = 0; i < count; ++i) starts.push_back(RunProgram(args, expected));
  return starts;
}

}  // namespace

std::vector<Goal> TimeCases(const Workspace& space, int count) {
  std::vector<Goal> goals;
  for (const bool backup : {false, true}) {
    const char* path = backup ? "with a backup" : "without a backup";
    const Side a = Cli(space, backup), b = FloorProgram(space, backup);
    goals.push_back(
        Report(std::string("The whole process, ") + path, a, b, TimePairs(a, b, count), 1.20));
  }
  // The note's SHA-1 paid: printed beside the goals, with none of its own.
  for (const bool backup : {false, true}) {
    const char* path = backup ? "with a backup" : "without a backup";
    const Side a = Cli(space, backup, Image::Unknown), b = FloorProgram(space, backup, Image::Unknown);
    goals.push_back(Report(std::string("The whole process, unknown image, ") + path, a, b,
                           TimePairs(a, b, count), 0));
  }
  for (const bool backup : {false, true}) {
    const char* path = backup ? "with a backup" : "without a backup";
    const Side a = PatchRunInProcess(space, backup), b = FloorWrites(space, backup);
    goals.push_back(Report(std::string("In process, ") + path, a, b, TimePairs(a, b, count), 1.05));
  }

  std::printf("\nReferences");
  std::vector<double> cpTimes;
  const Side durableCopy = DurableCopy(space, cpTimes);
  for (const bool backup : {false, true}) {
    const Side a = FloorProgram(space, backup);
    Report(std::string("The floor program ") + (backup ? "with" : "without") +
               " a backup against a durable copy",
           a, durableCopy, TimePairs(a, durableCopy, count), 0);
  }
  const std::vector<Sample> starts = Starts({QUILLANE_CLI_PATH, "--version"}, 0, count);
  const std::vector<Sample> floorStarts = Starts({QUILLANE_FLOOR_PATH}, 2, count);
  std::printf("\nStarting a program, and nothing else\n");
  PrintSide("quillane-cli --version", starts);
  PrintSide("quillane_floor with no arguments", floorStarts);
  std::printf("  cp of the image, median: %.2f ms\n", Quantile(cpTimes, 0.5));
  return goals;
}

}  // namespace quillane::bench
