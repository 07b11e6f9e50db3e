#include "bench/workspace.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/timing.h"
#include "platform/file.h"

namespace quillane::bench {
namespace {

namespace fs = std::filesystem;

/// The folder to work in, and for timing one on a real disk.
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
  RealFileSystem().OpenShared(path)->CommitToDisk();
}

}  // namespace

Workspace::Workspace(bool timing) : dir_(BenchFolder(timing)) {
  fs::create_directories(dir_);
  RunProgram({QUILLANE_MAKE_IMAGE_PATH, Pristine()});
  Flush(Pristine());
}

Workspace::~Workspace() {
  fs::remove_all(dir_);
}

void Workspace::Reset() const {
  fs::remove(Backup());
  fs::remove(Copy());
  fs::copy_file(Pristine(), Target(), fs::copy_options::overwrite_existing);
  Flush(Target());
  ::sync();
}

std::vector<std::string> Workspace::Names() const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quillane::bench
