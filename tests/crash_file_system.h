// A file system in memory that knows what a power cut would leave on the
// disk, at least as harshly as the file systems it stands for:
//   - data written since a file was last pushed to the disk may be lost or
//     kept, page by page (4096 bytes), in any combination; a page written
//     several times since may hold any one of its versions, or be torn: each
//     of its 512-byte sectors holding any version of its own;
//   - a file grown since it was pushed may be found at any size from the
//     one last pushed to its current one, at a page boundary or where a
//     write ended; a lost page past the size pushed reads as zeros, or as
//     old bytes: whatever the disk held there before (FAT, exFAT past its
//     valid data, ext4 mounted data=writeback);
//   - a name made, moved or removed is kept only once its folder is
//     flushed; each folder keeps its unflushed names in the order they were
//     made (any first few of them), whatever another folder keeps;
//   - a name a move makes, put on the disk by its folder's flush before the
//     moved file is pushed to the disk again, holds an empty file until that
//     push (as Linux's FAT keeps a file's size and first cluster in its
//     name's entry, which only the file's own write-back fills in). The
//     instant between the move and that push, when the entry may reach the
//     disk by itself, is left out: no order of a move can close it on FAT.
// It can cut the power after any number of operations that change the
// disk: writes, pushes to the disk, creations, moves, removals, folder
// flushes.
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
#include "platform/move_order.h"
#include "tests/paged_bytes.h"
#include "tests/test_util.h"

namespace quillane::test {

/// Thrown when the power goes: not an Exception, so no front end catches it.
struct PowerCut {};

/// What a disk holds: every file's bytes by path. States share the pages
/// that a cut leaves as they were.
using Disk = std::map<std::string, PagedBytes>;

/// A disk of the given files.
Disk DiskOf(const std::map<std::string, Bytes>& files);

/// The bytes of `name` on `disk`, or nothing when it has no such file.
std::optional<PagedBytes> FileOn(const Disk& disk, const std::string& name);

class CrashFileSystem : public FileSystem {
 public:
  /// Starts from `disk`, all of it on the disk. The power goes just before
  /// operation number `cutAfter` + 1, if there is one. Without `tracksCuts`
  /// it keeps no versions of pages, and can't tell what a cut leaves: a
  /// run that is only looked at when done goes faster so.
  explicit CrashFileSystem(const Disk& disk, std::size_t cutAfter = SIZE_MAX,
                           bool tracksCuts = true);
  ~CrashFileSystem() override;

  /// Operations that changed the disk, or would have, so far.
  std::size_t Operations() const { return operations_; }
  bool PowerIsCut() const { return cut_; }
  /// Positioned writes so far to the file now named `name`.
  std::size_t WritesTo(const std::string& name) const;

  /// What the file `name` holds now, as every program sees it; null when
  /// there is none.
  const PagedBytes* CurrentContent(const std::string& name) const;

  /// Disk states a cut now could leave. When no file has data not yet
  /// pushed, only names can differ, and every state is given. Otherwise:
  /// the extremes (names none or all kept, each with every file at its
  /// pushed or its current size and every unpushed page lost (past the
  /// pushed size as zeros, and as old bytes) or at its newest, and every
  /// other mix of the folders' names with nothing or everything kept);
  /// where more than one file has unpushed data, each file alone lost and
  /// alone kept; for a file grown since its push, the pages inside the
  /// pushed size lost and those past it kept, the reverse, and all lost,
  /// at its current size, the first page boundary and the first 32 KiB
  /// boundary past the pushed size; when at most kNearExtremePages pages
  /// are unpushed, each page alone lost and each alone kept; and `sampled`
  /// states drawn from `random`.
  std::vector<Disk> StatesAfterCut(std::size_t sampled, std::mt19937_64& random) const;
  /// The state a cut now leaves when it loses everything not yet flushed.
  Disk StateKeepingNothingUnflushed() const;

  /// Up to this many unpushed pages, each is lost alone and kept alone.
  static constexpr std::size_t kNearExtremePages = 16;

  /// The folder that holds `path`: "." for a bare name.
  static std::string FolderOf(const std::string& path);
  /// Puts the names made, moved or removed in `folder` on the disk; the
  /// other folders' stay as they are.
  void FlushFolder(const std::string& folder);

  std::unique_ptr<File> OpenReadWrite(const std::string& path) override;
  std::unique_ptr<File> OpenShared(const std::string& path) override;
  std::unique_ptr<Folder> OpenFolderOf(const std::string& path) override;
  TempFile CreateTemporaryBeside(const std::string& beside, std::uint32_t permissions) override;
  void Replace(const std::string& from, const std::string& to) override;
  /// The move and the moved file's push, in the order the system's layer
  /// makes them (MoveInOrder() with the order SetMoveOrder() gave, POSIX's
  /// by default); two operations of the count.
  void MoveIntoPlace(TempFile& temp, const std::string& to) override;
  void SetMoveOrder(MoveOrder order) { moveOrder_ = order; }
  /// Flushes the folder of `path`: the names made, moved or removed there
  /// so far are on the disk, one operation of the count.
  void SyncFolderOf(const std::string& path);
  void Remove(const std::string& path) noexcept override;
  bool FileExists(const std::string& path) override;
  std::uint64_t FileSize(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;

  struct Node;  ///< One file's bytes, as seen and as on the disk.

  /// Called after every operation that changed the disk, while the
  /// power is on: a cut just then leaves what StatesAfterCut() gives.
  void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  /// What the last operation counted was, as "write 5000 bytes at 0x1200
  /// to ff6.smc"; for reports.
  std::string LastOperation() const;

  /// Counts an operation that changes the disk, about to be made; throws
  /// PowerCut instead when the power is gone or goes now.
  void CountOperationOrCutPower();
  /// Names the operation just counted, for LastOperation().
  void NameOperation(const char* what, const std::string& name, std::uint64_t offset = 0,
                     std::size_t size = 0) {
    last_ = {what, name, offset, size};
  }
  /// Tells the observer that the operation just counted is made.
  void NotifyOperationDone();

 private:
  /// A change of names not yet on the disk.
  struct NameChange {
    enum Kind { Create, Move, Remove } kind;
    std::string name, to;
    std::shared_ptr<Node> node;
  };
  using Names = std::map<std::string, std::shared_ptr<Node>>;
  /// How many of each folder's unflushed changes a state keeps.
  using KeptNames = std::map<std::string, std::size_t>;
  /// What a cut leaves of one file.
  using ContentAfterCut = std::function<PagedBytes(const Node&)>;

  std::unique_ptr<File> Open(const std::string& path, bool write);
  std::shared_ptr<Node> NewNode() const;
  void Record(const std::string& folder, NameChange change);
  static void ApplyChange(Names& names, const NameChange& change);
  Names NamesKeeping(const KeptNames& kept) const;
  std::vector<KeptNames> EveryMixOfNames(std::size_t limit) const;
  std::vector<const Node*> NodesAnyStateCanHold() const;
  static Disk StateOf(const Names& names, const ContentAfterCut& content);

  Names names_;          ///< As programs see them.
  Names durableNames_;   ///< As on the disk.
  std::map<std::string, std::vector<NameChange>> pending_;  ///< By folder, since its flush.
  std::size_t operations_ = 0;
  std::size_t cutAfter_;
  bool tracksCuts_;
  bool cut_ = false;
  int temporaries_ = 0;
  MoveOrder moveOrder_ = MoveOrder::Posix;
  std::function<void()> observer_;
  struct {
    const char* what = "nothing";
    std::string name;
    std::uint64_t offset = 0;
    std::size_t size = 0;
  } last_;
};

}  // namespace quillane::test
