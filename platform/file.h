// Files, folders and the file system, as Quillane uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"

namespace quillane {

/// Bytes of a file held for reading: mapped by the system, or read into memory.
class HeldBytes {
 public:
  virtual ~HeldBytes() = default;
  virtual std::span<const std::uint8_t> Bytes() const = 0;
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

  /// Appends all of `data` to a file being written from its start. Throws
  /// "Cannot write file <path>: <reason>" when the write fails or transfers
  /// less than asked.
  virtual void Write(std::span<const std::uint8_t> data) = 0;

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

  /// The file's first `size` bytes (all of a smaller file) mapped for
  /// reading, where the system maps files: reading them costs no copy and
  /// no fresh memory. They show the file as it is, and are to be read only
  /// before it is written. None where the file can't be mapped; the caller
  /// then reads them.
  virtual std::unique_ptr<HeldBytes> MapStart(std::uint64_t /*size*/) { return nullptr; }
};

/// A freshly created temporary file and where it lies. Its errors name the
/// file it is to become.
struct TempFile {
  std::unique_ptr<File> file;
  std::string path;
};

/// An open folder, closed when destroyed: held from before a file is made
/// in it, so that its names can surely be flushed once the file is moved.
class Folder {
 public:
  virtual ~Folder() = default;

  /// Puts the folder's names on the disk, so that a file created, moved or
  /// removed there stays so after a power cut. Throws "Cannot write file
  /// <path>: <reason>", naming the file the folder was opened for.
  virtual void CommitToDisk() = 0;
};

/// The file operations Quillane needs. Every open is exclusive: while a
/// File lives, no other opener (another Quillane included) can open it.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens an existing regular file for reading and writing, never
  /// creating or truncating it, and never waiting (a FIFO or a device is
  /// refused). Throws "Cannot open file <path>: <reason>", the reason the
  /// system's, or "it is being patched by another program" ("... read ...")
  /// when another opener holds it.
  virtual std::unique_ptr<File> OpenReadWrite(const std::string& path) = 0;

  /// Opens an existing regular file for reading alongside other readers of
  /// this kind: any number of them can hold it at once, but none while an
  /// exclusive opener holds it, and no exclusive opener while they do.
  /// Throws as OpenReadWrite() does.
  virtual std::unique_ptr<File> OpenShared(const std::string& path) = 0;

  /// Opens an existing file for reading as OpenShared() does, to compare it
  /// with another: where another program may hold a file for a moment (a
  /// virus scanner or an indexer that has just seen it), that hold is
  /// waited out for about a second. Throws "Cannot read file <path>:
  /// <reason>".
  virtual std::unique_ptr<File> OpenToRead(const std::string& path) {
    try {
      return OpenShared(path);
    } catch (const Exception&) {
      throw Exception("Cannot read file " + path + ": it can't be opened");
    }
  }

  /// Opens the folder that holds `path`, for flushing its names once a
  /// file there is made or moved. Throws "Cannot create file <path>:
  /// <reason>" when the folder can't be opened so.
  virtual std::unique_ptr<Folder> OpenFolderOf(const std::string& path) = 0;

  /// Creates a new, uniquely named file in the folder of `beside`, to
  /// become `beside`, with `permissions` less the umask. Throws "Cannot
  /// create file <beside>: <reason>".
  virtual TempFile CreateTemporaryBeside(const std::string& beside,
                                         std::uint32_t permissions = 0666) = 0;

  /// Moves `from` over `to`, replacing any file of that name. The new name
  /// is on the disk once the folder of `to` is flushed. Throws "Cannot
  /// create file <to>: <reason>".
  virtual void Replace(const std::string& from, const std::string& to) = 0;

  /// Moves the temporary file `temp`, whose data are on the disk, over
  /// `to` as Replace() does, and closes it. Where a file system keeps a
  /// file's size and place in the entry of its name (FAT), the entry the
  /// move makes holds them only once the moved file itself is written back;
  /// this writes it back, so that once the folder of `to` is flushed the
  /// new name is on the disk with the file's data. By default the file is
  /// closed and then moved. Throws as Replace() does, or "Cannot write
  /// file <to>: <reason>".
  virtual void MoveIntoPlace(TempFile& temp, const std::string& to) {
    temp.file.reset();
    Replace(temp.path, to);
  }

  /// The temporary files in the folder of `beside` that were made to
  /// become `beside` (CreateTemporaryBeside() gave them their names): what
  /// a run that was killed or lost its power left. Paths as `beside` is
  /// written; none where the folder can't be listed.
  virtual std::vector<std::string> LeftoverTemporaries(const std::string& /*beside*/) { return {}; }

  /// Removes the temporary file `path` that LeftoverTemporaries() found,
  /// unless a run still has it open (its maker holds it from its creation
  /// until it is moved or removed); true when it is gone.
  virtual bool RemoveLeftover(const std::string& /*path*/) noexcept { return false; }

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

  /// Where a new file made to take the place of `path` is to go: `path`
  /// itself, or, when `path` is a symbolic link, the file at the end of its
  /// chain of links (a relative link read from the link's own folder),
  /// which need not exist yet; so a link is written through, as cp writes
  /// through it. Throws "Cannot create file <path>: <reason>" when what is
  /// there may not be replaced by a regular file: a folder, a device, a
  /// FIFO, a socket, or a file the user may not write. By default (a file
  /// system with no links, no special files and no permissions) `path`.
  virtual std::string FileToReplace(const std::string& path) { return path; }
};

/// The operating system's files.
FileSystem& RealFileSystem();

}  // namespace quillane
