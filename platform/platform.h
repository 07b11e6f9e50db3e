// Quillane's small layer over the operating system: errors, files and the
// data built into the executable. One header; platform-posix.cpp and
// platform-win32.cpp implement it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

/// The base of every error Quillane reports; what() is the readable message.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// An open file, closed when destroyed. Every read and write names its
/// place in the file, except the appending Write of a fresh copy.
class File {
 public:
  virtual ~File() = default;

  /// Writes all of `data` at `offset`, counted from the start of the file,
  /// as one positioned write. Throws "Cannot write file <path>: <reason>"
  /// when the write fails or transfers less than asked.
  virtual void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) = 0;

  /// Reads up to data.size() bytes at `offset`, counted from the start of
  /// the file; returns how many were read (fewer at the end of the file).
  /// Never moves a file position. Throws "Cannot read file <path>:
  /// <reason>" when the system fails.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) = 0;

  /// Appends to a file being written from its start; returns how many
  /// bytes were written (fewer means the write failed).
  virtual std::size_t Write(std::span<const std::uint8_t> data) = 0;

  /// Pushes the file's data, and the size they need, to the disk, so that
  /// what was written is there once this returns. Throws "Cannot write
  /// file <path>: <reason>" when the system reports that it could not
  /// store them (a full disk or quota found at write-back, a failing drive).
  virtual void CommitToDisk() = 0;

  /// The file's current size in bytes.
  virtual std::uint64_t Size() = 0;

  /// The permission bits a new copy of this file is created with, before
  /// the umask takes its part (0666 where the system has no such bits).
  virtual std::uint32_t Permissions() = 0;
};

/// A freshly created temporary file and where it lies. Its errors name the
/// file it is to become.
struct TempFile {
  std::unique_ptr<File> file;
  std::string path;
};

/// The file operations Quillane needs. Every open is exclusive: while a
/// File lives, no other opener (another Quillane included) can open it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens an existing file for reading and writing, never creating or
  /// truncating it. Throws "Cannot open file <path>".
  virtual std::unique_ptr<File> OpenReadWrite(const std::string& path) = 0;

  /// Opens an existing file for reading alongside other readers of this
  /// kind: any number of them can hold it at once, but none while an
  /// exclusive opener holds it, and no exclusive opener while they do.
  /// Throws "Cannot open file <path>".
  virtual std::unique_ptr<File> OpenShared(const std::string& path) = 0;

  /// Creates a new, uniquely named file in the folder of `beside`, to
  /// become `beside`, with `permissions` less the umask. Throws "Cannot
  /// create file <beside>".
  virtual TempFile CreateTemporaryBeside(const std::string& beside,
                                         std::uint32_t permissions = 0666) = 0;

  /// Moves `from` over `to`, replacing any file of that name; false on
  /// failure. Where the system can, the move is on the disk when this
  /// returns; elsewhere SyncFolderOf(to) puts it there.
  virtual bool Replace(const std::string& from, const std::string& to) = 0;

  /// Puts the names in the folder of `path` on the disk, so that a file
  /// created, moved or removed there stays so after a power cut. Throws
  /// "Cannot write file <path>: <reason>".
  virtual void SyncFolderOf(const std::string& path) = 0;

  /// Removes a file, ignoring failure.
  virtual void Remove(const std::string& path) noexcept = 0;

  /// True only for an existing file: a folder, a missing file or an
  /// empty path gives false.
  virtual bool FileExists(const std::string& path) = 0;

  /// The size of an existing file in bytes; 0 when it can't be found.
  virtual std::uint64_t FileSize(const std::string& path) = 0;

  /// True when both paths name one existing file (the same path written
  /// two ways, or two links to one file).
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
};

/// While one lives, Ctrl-C, SIGTERM and SIGHUP wait: they take effect when
/// it goes, so a temporary file is never left behind by them.
class DeferredInterrupts {
 public:
  DeferredInterrupts();
  ~DeferredInterrupts();
  DeferredInterrupts(const DeferredInterrupts&) = delete;
  DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;

 private:
  struct Saved;  ///< What the process deferred before, restored at the end.
  std::unique_ptr<Saved> saved_;
};

/// The operating system's files.
FileSystem& RealFileSystem();

/// The bytes of the item of resource type `type` named `name` built into the
/// executable, the name matched without regard to letter case. Throws
/// "Resource <name> not found", with the name as passed.
std::span<const std::uint8_t> FindBuiltinResource(std::string_view type, std::string_view name);

/// The checksums by which ROM lists and patch readmes name an image.
struct Digests {
  std::uint32_t crc32 = 0;
  std::array<std::uint8_t, 20> sha1{};
};

/// The CRC-32 (zlib's) and SHA-1 (the system's cryptography) of `data`.
/// Throws "Cannot compute SHA-1: <reason>" when the system can't.
Digests DigestsOf(std::span<const std::uint8_t> data);

/// The same digests of data given in pieces, one after another, so a large
/// file can be hashed without being held in memory whole.
class DigestStream {
 public:
  /// Throws "Cannot compute SHA-1: <reason>" when the system can't.
  DigestStream();
  ~DigestStream();
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;

  /// Adds the next piece. Throws "Cannot compute SHA-1: <reason>".
  void Update(std::span<const std::uint8_t> data);

  /// The digests of every piece added, as DigestsOf of them joined; the
  /// stream takes no more pieces after this.
  Digests Finish();

 private:
  struct State;  ///< The system's hash object.
  std::unique_ptr<State> state_;
};

/// The program's arguments, without its name, in UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// True when standard input is a terminal a person can answer at.
bool StandardInputIsTerminal();

}  // namespace quillane
