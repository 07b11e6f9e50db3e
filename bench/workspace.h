// The folder the benchmark works in: the pristine stand-in image, and the
// image each run patches, reset before every run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillane::bench {

/// Which image a run starts from: the stand-in image, which IMAGES lists,
/// or the same with one byte of its cartridge data changed, of a listed
/// size but described by no entry, so that quillane-cli's note names its
/// SHA-1.
enum class Image { Known, Unknown };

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

  std::string Pristine(Image image = Image::Known) const {
    return (dir_ / (image == Image::Known ? "pristine.smc" : "unknown.smc")).string();
  }
  std::string Target() const { return (dir_ / "ff6.smc").string(); }
  std::string Backup() const { return Target() + ".BAK"; }
  std::string Copy() const { return (dir_ / "copy.smc").string(); }

  /// A fresh target made from `image`, already on the disk as a user's
  /// image is, with no backup beside it and no copy: a run's flush then
  /// pays for what the run wrote, and cp makes a new file, as for a user.
  void Reset(Image image = Image::Known) const;

  /// Everything the folder holds, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path dir_;
};

/// quillane-cli --all, with --backup or --no-backup, on the target.
std::vector<std::string> CliCommand(const Workspace& space, bool backup);

/// quillane_floor, with --backup or without, on the target.
std::vector<std::string> FloorCommand(const Workspace& space, bool backup);

}  // namespace quillane::bench
