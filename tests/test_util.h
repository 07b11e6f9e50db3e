// Small helpers shared by the tests: temporary folders, whole-file reads and
// writes, hand-built patches and a file system that records what it did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "patcher/patch_set.h"
#include "patcher/patch_source.h"
#include "platform/file.h"
#include "run/patch_run.h"

namespace quillane::test {

using Bytes = std::vector<std::uint8_t>;

/// The sizes of a 3 MiB image with and without its 512-byte copier header.
constexpr std::size_t kHeaderedSize = 3146240;
constexpr std::size_t kBareSize = 3145728;

/// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of `name` inside the folder, as a string for the code under test.
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  /// The names of everything in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& bytes);

/// `head` ("Cannot open file <path>") and the reason the system gives:
/// `posix` on POSIX systems; on Windows, whose words differ between its
/// versions and Wine, the reason that `message` gives after `head`, if it
/// gives one. For comparing `message` with.
std::string WithReason(const std::string& message, const std::string& head,
                       const std::string& posix);

/// `size` bytes of reproducible, varied content.
Bytes Pattern(std::size_t size, std::uint32_t seed = 1);

/// Applies the patches of `keys` from `source` to the file at `path`, in
/// order, `shift` bytes from their offsets, through one open handle and one
/// parsed set, as a run's applier does.
void ApplyPatches(const std::string& path, const std::vector<std::string>& keys,
                  const PatchSource& source, std::int64_t shift = 0);

/// The keys of the five fixes (kFixKeys), in a run's order.
std::vector<std::string> FixKeys();

/// The run "All available fixes" asks for: `rom` patched with MAIN, then
/// ALL, into `output` when one is given; the backup question answered
/// `backup`, or asked when it is unset.
TRunRequest AllFixesRun(const std::string& rom, std::optional<TAnswer> backup = std::nullopt,
                        const std::string& output = "");

/// Whether ScriptedDialogs lists the run's notes among its dialogs.
enum class Notes { Apart, Shown };

/// The run's dialogs as a test scripts them: the backup question answered
/// as told, and everything the run showed recorded.
class ScriptedDialogs : public RunDialogs {
 public:
  explicit ScriptedDialogs(TAnswer answer = TAnswer::No, Notes notes = Notes::Apart)
      : answer(answer), notes_(notes) {}

  void ShowInformation(const std::string& text) override;
  TAnswer Confirm(const std::string& question) override;
  void ShowError(const std::string& text) override;
  void NoteHeaderless() override;
  void NoteBackupKept(const std::string& backupPath) override { kept.push_back(backupPath); }
  void NoteLeftoversRemoved(const std::vector<std::string>& paths) override {
    removed.push_back(paths);
  }

  TAnswer answer;  ///< The answer to every question.
  /// Every dialog in order: "information: <text>", "confirm: <question>",
  /// "error: <text>"; with Notes::Shown, "headerless" for that note too.
  std::vector<std::string> shown;
  /// The last message's text, an error's after "error: "; "" before any.
  std::string last;
  std::vector<std::string> errors;  ///< The errors' texts, in order.
  int headerless = 0;               ///< Times the image was said to have no copier header.
  std::vector<std::string> kept;    ///< The backups said to be kept.
  std::vector<std::vector<std::string>> removed;  ///< Each note of leftovers removed.
  /// Called with each information's text once it is recorded.
  std::function<void(const std::string&)> onInformation;

 private:
  Notes notes_;
};

/// Builds an IPS patch record by record.
class PatchBuilder {
 public:
  PatchBuilder();
  PatchBuilder& Literal(std::uint32_t offset, const Bytes& data);
  PatchBuilder& Run(std::uint32_t offset, std::uint16_t count, std::uint8_t value);
  PatchBuilder& Raw(const Bytes& bytes);
  /// The patch ending with "EOF".
  Bytes End() const;
  /// The patch as it stands, without "EOF".
  const Bytes& Unfinished() const { return bytes_; }

 private:
  void PutNumber(std::uint32_t value, int len);
  Bytes bytes_;
};

/// Patches held in memory by key; a missing key fails as a built-in one would.
class MemoryPatches : public PatchSource {
 public:
  MemoryPatches() = default;
  MemoryPatches(std::map<std::string, Bytes> patches) : patches_(std::move(patches)) {}
  void Add(const std::string& key, Bytes patch) { patches_[key] = std::move(patch); }
  Bytes Load(const std::string& name) const override;
  /// Every key asked for, in order.
  const std::vector<std::string>& Loaded() const { return loaded_; }

 private:
  std::map<std::string, Bytes> patches_;
  mutable std::vector<std::string> loaded_;
};

/// The patches, each under its key, read into one set in the order given;
/// throws when one of them does not read whole, which fails the test.
PatchSet LoadSet(const std::vector<std::pair<std::string, Bytes>>& patches);

/// One positioned write that reached the target.
struct WriteCall {
  std::uint64_t offset;
  std::size_t size;
};

/// The seven keys in a run's order, for patches that each mark one byte.
inline constexpr const char* kMarkingKeys[] = {"main",  "all",    "cayenne", "equip",
                                               "evade", "ripple", "vanish"};

/// The keys whose marks reached the target, in the order they were
/// written, when the patch of kMarkingKeys[i] writes one byte at `base` + i.
inline std::vector<std::string> MarkedKeys(const std::vector<WriteCall>& writes,
                                           std::uint64_t base) {
  std::vector<std::string> keys;
  for (const WriteCall& write : writes) keys.push_back(kMarkingKeys[write.offset - base]);
  return keys;
}

/// The real file system, recording the target's positioned writes, and
/// able to make chosen steps of a backup fail.
class RecordingFileSystem : public FileSystem {
 public:
  std::vector<WriteCall> writes;
  std::size_t failBackupWriteAfter = SIZE_MAX;  ///< Bytes of the copy that succeed.
  bool failBackupRead = false;  ///< Reads of the target come up short.
  bool failReplace = false;  ///< Moving a copy into place fails, "Permission denied".
  /// Called before each write of a new copy, with its number counted from 1.
  std::function<void(int)> onCopyWrite;
  /// Makes opening a folder to flush it fail with this reason.
  std::string failFolderOpen;
  /// Makes pushing a new copy (a backup, or the copy --output patches) to
  /// the disk fail with this reason.
  std::string failCopyCommit;
  int copyCommits = 0;  ///< Times a new copy was pushed to the disk.
  /// Makes putting a folder's names on the disk fail with this reason.
  std::string failFolderSync;
  /// Every move into place and every flush of a folder, in order.
  std::vector<std::string> events;
  /// Every open, as "read-write <path>", "shared <path>" or "read <path>"
  /// (OpenToRead), in order.
  std::vector<std::string> opened;
  /// Makes pushing the target's data to the disk fail with this reason.
  std::string failCommit;
  int commits = 0;  ///< Times the target's data were pushed to the disk.

  std::unique_ptr<File> OpenReadWrite(const std::string& path) override;
  std::unique_ptr<File> OpenShared(const std::string& path) override {
    opened.push_back("shared " + path);
    return RealFileSystem().OpenShared(path);
  }
  std::unique_ptr<File> OpenToRead(const std::string& path) override {
    opened.push_back("read " + path);
    return RealFileSystem().OpenToRead(path);
  }
  std::unique_ptr<Folder> OpenFolderOf(const std::string& path) override;
  TempFile CreateTemporaryBeside(const std::string& beside, std::uint32_t permissions) override;
  void Replace(const std::string& from, const std::string& to) override;
  std::vector<std::string> LeftoverTemporaries(const std::string& beside) override {
    return RealFileSystem().LeftoverTemporaries(beside);
  }
  bool RemoveLeftover(const std::string& path) noexcept override {
    return RealFileSystem().RemoveLeftover(path);
  }
  void Remove(const std::string& path) noexcept override { RealFileSystem().Remove(path); }
  bool FileExists(const std::string& path) override { return RealFileSystem().FileExists(path); }
  std::uint64_t FileSize(const std::string& path) override {
    return RealFileSystem().FileSize(path);
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return RealFileSystem().SameFile(a, b);
  }
  std::string FileToReplace(const std::string& path) override {
    return RealFileSystem().FileToReplace(path);
  }
};

}  // namespace quillane::test
