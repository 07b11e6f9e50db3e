#include "bench/floor_check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/floor.h"
#include "bench/in_process.h"
#include "bench/timing.h"
#include "tests/test_util.h"

namespace quillane::bench {
namespace {

using test::Bytes;

/// What a run left in the folder.
struct Outcome {
  Bytes image, backup;
  std::vector<std::string> names;
};

Outcome Left(const Workspace& space) {
  Outcome outcome{test::ReadAll(space.Target()), {}, space.Names()};
  if (std::filesystem::exists(space.Backup())) outcome.backup = test::ReadAll(space.Backup());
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

}  // namespace

void CheckFloor(const Workspace& space) {
  const Bytes pristine = test::ReadAll(space.Pristine());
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
  test::RecordingFileSystem files;
  PatchRun(space.Target(), false, files);
  space.Reset();
  const std::size_t floorWrites = FloorRun(space.Target().c_str(), false).writes;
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

}  // namespace quillane::bench
