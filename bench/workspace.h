// The folder the benchmark works in: the pristine stand-in image, and the
// image each run patches, reset before every run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillane::bench {

/// A folder holding the pristine stand-in image and the image a run
/// patches, removed with everything in it when the object goes. It is made
/// in QUILLANE_BENCH_DIR (else the working directory); for timing, one
/// that lives in memory is refused, where a flush costs nothing and the
/// figures would flatter the run.
class Workspace {
 public:
  explicit Workspace(bool timing);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string Pristine() const { return (dir_ / "pristine.smc").string(); }
  std::string Target() const { return (dir_ / "ff6.smc").string(); }
  std::string Backup() const { return Target() + ".BAK"; }
  std::string Copy() const { return (dir_ / "copy.smc").string(); }

  /// A fresh target, already on the disk as a user's image is, with no
  /// backup beside it and no copy: a run's flush then pays for what the
  /// run wrote, and cp makes a new file, as for a user.
  void Reset() const;

  /// Everything the folder holds, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path dir_;
};

}  // namespace quillane::bench
