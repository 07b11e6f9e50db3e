// A file system in memory that knows what a power cut would leave on the
// disk, in the way crash-consistency harnesses model one:
//   - data written since a file was last pushed to the disk may be lost or
//     kept, in whole pages of 4096 bytes, in any combination;
//   - a change of a file's size is kept only once the file is pushed;
//   - a name made, moved or removed is kept only once its folder is
//     flushed; names not yet flushed are kept in the order they were made
//     (any first few of them), as a journaling file system keeps them.
// It can cut the power after any number of operations that change the
// disk: writes, pushes to the disk, creations, moves, removals, folder
// flushes. All its files lie in one folder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/paged_bytes.h"
#include "tests/test_util.h"

namespace quillane::test {

/// Thrown when the power goes: not an Exception, so no front end catches it.
struct PowerCut {};

/// What a disk holds: every file's bytes by name. States share the pages
/// that a cut leaves as they were.
using Disk = std::map<std::string, PagedBytes>;

/// A disk of the given files.
Disk DiskOf(const std::map<std::string, Bytes>& files);

/// The bytes of `name` on `disk`, or nothing when it has no such file.
std::optional<PagedBytes> FileOn(const Disk& disk, const std::string& name);

class CrashFileSystem : public FileSystem {
 public:
  /// Starts from `disk`, all of it on the disk. The power goes just before
  /// operation number `cutAfter` + 1, if there is one.
  explicit CrashFileSystem(const Disk& disk, std::size_t cutAfter = SIZE_MAX);
  ~CrashFileSystem() override;

  /// Operations that changed the disk, or would have, so far.
  std::size_t Operations() const { return operations_; }
  bool PowerIsCut() const { return cut_; }
  /// Positioned writes so far to the file now named `name`.
  std::size_t WritesTo(const std::string& name) const;

  /// What the file `name` holds now, as every program sees it; null when
  /// there is none.
  const PagedBytes* Seen(const std::string& name) const;
  /// How many disk states a cut now could leave (saturating).
  std::uint64_t PossibleStates() const;
  /// Disk states a cut now could leave: all of them when there are at most
  /// `limit`; otherwise `limit` of them, the two extremes (everything
  /// unflushed lost, everything kept) first, the rest drawn from `random`.
  std::vector<Disk> StatesAfterCut(std::size_t limit, std::mt19937_64& random) const;
  /// The state a cut now leaves when it loses everything not yet flushed.
  Disk StateKeepingNothingUnflushed() const { return StateOf(0, 0, true, nullptr); }

  std::unique_ptr<File> OpenReadWrite(const std::string& path) override;
  std::unique_ptr<File> OpenShared(const std::string& path) override;
  std::unique_ptr<Folder> OpenFolderOf(const std::string& path) override;
  TempFile CreateTemporaryBeside(const std::string& beside, std::uint32_t permissions) override;
  void Replace(const std::string& from, const std::string& to) override;
  /// Flushes the one folder: every name made so far is on the disk.
  void SyncFolderOf(const std::string& path);
  void Remove(const std::string& path) noexcept override;
  bool FileExists(const std::string& path) override;
  std::uint64_t FileSize(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;

  struct Node;  ///< One file's bytes, as seen and as on the disk.

  /// Called after every operation that changed the disk, while the
  /// power is on: a cut just then leaves what StatesAfterCut() gives.
  void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  /// Counts an operation; throws PowerCut once the power is gone.
  void Step();
  /// Tells the observer that an operation is done.
  void Done();

 private:
  /// A change of names not yet on the disk.
  struct NameChange {
    enum Kind { Create, Move, Remove } kind;
    std::string name, to;
    std::shared_ptr<Node> node;
  };
  using Names = std::map<std::string, std::shared_ptr<Node>>;

  std::unique_ptr<File> Open(const std::string& path, bool write);
  static void ApplyChange(Names& names, const NameChange& change);
  Disk StateOf(std::size_t namesKept, std::uint64_t pageChoice, bool allPages,
               std::mt19937_64* random) const;

  Names names_;          ///< As programs see them.
  Names durableNames_;   ///< As on the disk.
  std::vector<NameChange> pending_;  ///< Made since the folder was flushed.
  std::size_t operations_ = 0;
  std::size_t cutAfter_;
  bool cut_ = false;
  int temporaries_ = 0;
  std::function<void()> observer_;
};

}  // namespace quillane::test
