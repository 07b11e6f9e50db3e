// Files on POSIX systems. Exclusive opens are made with flock(): a second
// opener that asks for the same lock, another Quillane included, is refused.
// Shared opens take flock()'s shared lock, which any number of readers can
// hold together but none beside an exclusive one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/move_order.h"
#include "platform/temporary_name.h"

namespace quillane {
namespace {

/// A file's start mapped for reading, unmapped when dropped.
class MappedBytes : public HeldBytes {
 public:
  MappedBytes(void* at, std::size_t size) : at_(at), size_(size) {}
  ~MappedBytes() override { ::munmap(at_, size_); }
  MappedBytes(const MappedBytes&) = delete;
  MappedBytes& operator=(const MappedBytes&) = delete;
  std::span<const std::uint8_t> Bytes() const override {
    return {static_cast<const std::uint8_t*>(at_), size_};
  }

 private:
  void* at_;
  std::size_t size_;
};

/// Owns a file descriptor.
class PosixFile : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n =
          ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ThrowWriteError(n == 0 ? ENOSPC : errno);
      done += static_cast<std::size_t>(n);
    }
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n =
          ::pread(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Exception("Cannot read file " + path_ + ": " + std::strerror(errno));
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  std::size_t Write(std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  void CommitToDisk() override {
    // The data and the size they need; other metadata can follow later.
    if (::fdatasync(fd_) != 0) ThrowWriteError(errno);
  }

  std::uint64_t Size() override {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  std::uint32_t Permissions() override {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? static_cast<std::uint32_t>(st.st_mode & 0777) : 0666;
  }

  /// Pushes the file's data and all that the system keeps about it,
  /// where it lies included, to the disk; errors name `name`.
  void CommitEverythingToDisk(const std::string& name) {
    if (::fsync(fd_) != 0) {
      throw Exception("Cannot write file " + name + ": " + std::strerror(errno));
    }
  }

  std::unique_ptr<HeldBytes> MapStart(std::uint64_t size) override {
    const std::uint64_t length = std::min(size, Size());
    if (length == 0 || length > SIZE_MAX) return nullptr;
    void* at = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd_, 0);
    if (at == MAP_FAILED) return nullptr;  // Read instead.
    return std::make_unique<MappedBytes>(at, static_cast<std::size_t>(length));
  }

 private:
  [[noreturn]] void ThrowWriteError(int error) const {
    throw Exception("Cannot write file " + path_ + ": " + std::strerror(error));
  }

  int fd_;
  std::string path_;
};

bool IsRegularFile(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

/// Opens `path` with `flags` and takes the lock `lock` (LOCK_EX or LOCK_SH), or throws.
std::unique_ptr<File> OpenLocked(const std::string& path, int flags, int lock) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) throw Exception("Cannot open file " + path);
  if (!IsRegularFile(fd) || ::flock(fd, lock | LOCK_NB) != 0) {
    ::close(fd);
    throw Exception("Cannot open file " + path);
  }
  return std::make_unique<PosixFile>(fd, path);
}

/// The folder that holds `path`: "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// A folder open for reading, which is what fsync() needs of it.
class PosixFolder : public Folder {
 public:
  PosixFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFolder() override { ::close(fd_); }
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;

  void CommitToDisk() override {
    // Some file systems can't flush a folder and say so; their names are
    // as safe as they can make them.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP) {
      throw Exception("Cannot write file " + path_ + ": " + std::strerror(errno));
    }
  }

 private:
  int fd_;
  std::string path_;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> OpenReadWrite(const std::string& path) override {
    return OpenLocked(path, O_RDWR, LOCK_EX);
  }

  std::unique_ptr<File> OpenShared(const std::string& path) override {
    return OpenLocked(path, O_RDONLY, LOCK_SH);
  }

  std::unique_ptr<Folder> OpenFolderOf(const std::string& path) override {
    // A folder that may be written and entered but not read can't be
    // opened, and so not flushed: that is found before anything is made.
    int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw Exception("Cannot create file " + path + ": " + std::strerror(errno));
    return std::make_unique<PosixFolder>(fd, path);
  }

  TempFile CreateTemporaryBeside(const std::string& beside, std::uint32_t permissions) override {
    // Created like any new file, the umask taking its part, so the file it
    // becomes has the permissions cp would give it.
    return CreateUnderFreeName(beside, static_cast<std::uint64_t>(::getpid()),
                               [&](const std::string& path) {
                                 const int fd =
                                     ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                            static_cast<mode_t>(permissions & 0777));
                                 if (fd < 0) return CreateAttempt{nullptr, errno == EEXIST};
                                 return CreateAttempt{std::make_unique<PosixFile>(fd, beside)};
                               });
  }

  void Replace(const std::string& from, const std::string& to) override {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
      throw Exception("Cannot create file " + to + ": " + std::strerror(errno));
    }
  }

  void MoveIntoPlace(TempFile& temp, const std::string& to) override {
    auto* moved = dynamic_cast<PosixFile*>(temp.file.get());
    if (moved == nullptr) return FileSystem::MoveIntoPlace(temp, to);
    // Linux's FAT writes the new name's entry without the file's first
    // cluster and size, which only the file's own write-back puts there: a
    // power cut after the folder's flush alone would leave an empty file.
    class Steps : public MoveSteps {
     public:
      Steps(PosixFileSystem& files, TempFile& temp, PosixFile& moved, const std::string& to)
          : files_(files), temp_(temp), moved_(moved), to_(to) {}
      void Close() override { temp_.file.reset(); }
      void Rename() override { files_.Replace(temp_.path, to_); }
      void PushMoved() override { moved_.CommitEverythingToDisk(to_); }

     private:
      PosixFileSystem& files_;
      TempFile& temp_;
      PosixFile& moved_;
      const std::string& to_;
    } steps(*this, temp, *moved, to);
    MoveInOrder(MoveOrder::Posix, steps);
  }

  void Remove(const std::string& path) noexcept override { ::unlink(path.c_str()); }

  bool FileExists(const std::string& path) override {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }

  std::uint64_t FileSize(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    struct stat first {}, second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem files;  // Stateless: every call works on the OS alone.
  return files;
}

}  // namespace quillane
