/*
 * Keeps a private folder of images for the benchmark's runs. The constructor makes the pristine
 * image with a helper program and derives the unknown one from it; Reset then copies either over
 * the target before a run. CliCommand and FloorCommand build the argument lists for running the
 * two programs on that target. Data is flushed at each stage so that the disk work of the setup
 * doesn't fall into a later timed run.
 */
#include "bench/workspace.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "bench/timing.h"
#include "platform/file.h"

namespace quillane::bench {
namespace {

namespace fs = std::filesystem;

/// The folder to work in, and for timing one on a real disk.
fs::path BenchFolder(bool timing) {
  const char* chosen = std::getenv("QUILLANE_BENCH_DIR");
  // An empty variable counts as unset, and both mean the working directory. The folder must
  // already exist, since statfs examines it before anything is created.
  const fs::path folder = fs::absolute(chosen && *chosen ? chosen : ".").lexically_normal();
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) Fail("Cannot examine " + folder.string());
  if (timing && (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC)) {
    Fail(folder.string() + " is in memory (tmpfs): give QUILLANE_BENCH_DIR on a real disk");
  }
  std::printf("Working in %s (file system type 0x%lx)\n", folder.c_str(),
              static_cast<unsigned long>(info.f_type));
  // The process id keeps benchmarks running at the same time apart: process 4321 working in /data
  // gets /data/quillane-bench-4321.
  return folder / ("quillane-bench-" + std::to_string(::getpid()));
}

/// Where the unknown image differs from the stand-in image: the first
/// letter of the cartridge's title, which no patch writes.
constexpr std::uint64_t kChangedByte = 512 + 0xFFC0;

/// Pushes a file's data to the disk.
void Flush(const std::string& path) {
  RealFileSystem().OpenShared(path)->CommitToDisk();
}

}  // namespace

Workspace::Workspace(bool timing) : dir_(BenchFolder(timing)) {
  fs::create_directories(dir_);
  RunProgram({QUILLANE_MAKE_IMAGE_PATH, Pristine()});
  Flush(Pristine());
  fs::copy_file(Pristine(), Pristine(Image::Unknown));
  const std::unique_ptr<File> unknown = RealFileSystem().OpenReadWrite(Pristine(Image::Unknown));
  std::uint8_t byte = 0;
  unknown->ReadAt(kChangedByte, std::span(&byte, 1));
  // Inverting all the bits gives a different value whatever the byte was, for example 0x46 becomes
  // 0xB9.
  byte = static_cast<std::uint8_t>(~byte);
  unknown->WriteAt(kChangedByte, std::span(&byte, 1));
  unknown->CommitToDisk();
}

Workspace::~Workspace() {
  fs::remove_all(dir_);
}

void Workspace::Reset(Image image) const {
  // Removing a file that isn't there is no error, so the first Reset works as later ones do.
  fs::remove(Backup());
  fs::remove(Copy());
  fs::copy_file(Pristine(image), Target(), fs::copy_options::overwrite_existing);
  // Flush commits the target's data; the sync after it also covers the rest, such as the removals
  // above, before the run starts.
  Flush(Target());
  ::sync();
}

std::vector<std::string> Workspace::Names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order, so sorting makes two listings comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> CliCommand(const Workspace& space, bool backup) {
  return {QUILLANE_CLI_PATH, "--all", backup ? "--backup" : "--no-backup", space.Target()};
}

std::vector<std::string> FloorCommand(const Workspace& space, bool backup) {
  if (backup) return {QUILLANE_FLOOR_PATH, "--backup", space.Target()};
  return {QUILLANE_FLOOR_PATH, space.Target()};
}

}  // namespace quillane::bench
