/*
 * Takes what quillane-cli leaves in the work folder as the reference and holds the other ways of
 * patching to it. Every run starts from a Reset; Left then records the image, the backup and the
 * folder's file names, and RequireSame compares that record with the reference. The known image
 * comes first, then the unknown one, and last the number of positioned writes, counted through a
 * recording file system. The first difference ends the check through Fail.
 */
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
  // Without a backup file the bytes stay empty; the names still tell a missing backup from an
  // empty one.
  if (std::filesystem::exists(space.Backup())) outcome.backup = test::ReadAll(space.Backup());
  return outcome;
}

/// Where two byte strings first differ, as text.
std::string FirstDifference(const Bytes& a, const Bytes& b) {
  // Stops at the end of the shorter string: for ABC and ABCD it reports sizes 3 and 4 and byte 3.
  const auto [at, other] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(at - a.begin());
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

/// Stops the benchmark unless `got` is what quillane-cli left, `expected`.
void RequireSame(const Outcome& got, const Outcome& expected, const std::string& who) {
  if (got.image != expected.image) {
    Fail(who + " wrote another image than quillane-cli: " +
         FirstDifference(got.image, expected.image));
  }
  if (got.backup != expected.backup) {
    Fail(who + " left another backup than quillane-cli: " +
         FirstDifference(got.backup, expected.backup));
  }
  // Catches stray files that the two comparisons above can't see, such as a temporary copy that
  // was never renamed.
  if (got.names != expected.names) {
    Fail(who + " left " + Joined(got.names) + "; quillane-cli " + Joined(expected.names));
  }
}

/// On the unknown image quillane-cli says so in its note, which names the
/// SHA-1, and the floor program leaves what quillane-cli leaves.
void CheckUnknownImage(const Workspace& space) {
  const std::string errors = space.Copy() + ".err";
  for (const bool backup : {false, true}) {
    space.Reset(Image::Unknown);
    RunProgram(CliCommand(space, backup), 0, errors);
    const Bytes text = test::ReadAll(errors);
    const std::string said(text.begin(), text.end());
    // Has to go before Left lists the folder, or the reference would name a file that the floor
    // program never makes.
    std::filesystem::remove(errors);
    // The text ends where the digest begins, so the digest's value is not compared.
    if (said.find("is not an image these patches are made for (SHA-1 ") == std::string::npos) {
      Fail("quillane-cli gave no note about the unknown image: " + said);
    }
    const Outcome expected = Left(space);
    space.Reset(Image::Unknown);
    RunProgram(FloorCommand(space, backup));
    RequireSame(Left(space), expected,
                std::string("quillane_floor on the unknown image ") +
                    (backup ? "with a backup" : "without a backup"));
  }
}

}  // namespace

void CheckFloor(const Workspace& space) {
  const Bytes pristine = test::ReadAll(space.Pristine());
  for (const bool backup : {false, true}) {
    const char* path = backup ? "with a backup" : "without a backup";
    space.Reset();
    RunProgram(CliCommand(space, backup));
    const Outcome expected = Left(space);
    // Guards the reference itself: if quillane-cli changed nothing, a run that does nothing would
    // pass as equal.
    if (expected.image == pristine) Fail("quillane-cli left the image unpatched");
    // The backup must hold the bytes from before the first patch write.
    if (backup && expected.backup != pristine) Fail("quillane-cli's backup is not the image");

    // The lambdas hold `backup` and `space` by reference, which is sound because they are called
    // within this same pass of the loop.
    const struct {
      const char* who;
      std::function<void()> run;
    } others[] = {
        {"quillane_floor", [&] { RunProgram(FloorCommand(space, backup)); }},
        {"the floor in process", [&] { FloorInProcess(space.Target(), backup); }},
        {"the patch run in process", [&] { PatchRun(space.Target(), backup); }},
    };
    for (const auto& other : others) {
      // Without this each run would patch the image the one before it had already patched.
      space.Reset();
      other.run();
      RequireSame(Left(space), expected, std::string(other.who) + " " + path);
    }
  }
  CheckUnknownImage(space);
  space.Reset();
  test::RecordingFileSystem files;
  // Neither counted run makes a backup, so both counts cover the image's writes alone.
  PatchRun(space.Target(), false, files);
  space.Reset();
  // Calls FloorRun directly because FloorInProcess does not hand back the count.
  const std::size_t floorWrites = FloorRun(space.Target().c_str(), false).writes;
  if (floorWrites != files.writes.size()) {
    Fail("The floor made " + std::to_string(floorWrites) + " positioned writes, the applier " +
         std::to_string(files.writes.size()));
  }
  space.Reset();
  std::printf(
      "Floor check passed: quillane_floor and the floor in process write the image and its "
      "backup\nbyte for byte as quillane-cli does, with the applier's %zu positioned writes;\n"
      "on the unknown image quillane-cli's note names its SHA-1.\n",
      floorWrites);
}

}  // namespace quillane::bench
