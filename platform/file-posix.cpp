// Files on POSIX systems. Exclusive opens are made with flock(): a second
// opener that asks for the same lock, another Quillane included, is refused.
// Shared opens take flock()'s shared lock, which any number of readers can
// hold together but none beside an exclusive one.
#include <dirent.h>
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

  void Write(std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ThrowWriteError(n == 0 ? ENOSPC : errno);
      done += static_cast<std::size_t>(n);
    }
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

/// Who holds the lock that `fd` was refused, in plain words. A shared lock
/// is granted beside readers alone: then they are what holds the file.
std::string LockHolder(int fd, int refused) {
  if (refused == LOCK_EX && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    return "it is being read by another program";
  }
  return "it is being patched by another program";
}

/// Why `fd`, just opened, can't serve as the file: empty when it can. Its
/// lock `lock` (LOCK_EX or LOCK_SH) is taken, and it is made to wait again.
std::string RefusalOf(int fd, int lock) {
  if (!IsRegularFile(fd)) return "not a regular file";
  if (::flock(fd, lock | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? LockHolder(fd, lock) : std::strerror(errno);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::strerror(errno);
  return "";
}

/// Opens `path` with `flags` and takes the lock `lock` (LOCK_EX or LOCK_SH),
/// or throws "Cannot open file <path>: <reason>". The open never waits: a
/// FIFO would hold it until a writer came, and a device may wait for a
/// line; neither is a file, and both are refused once open.
std::unique_ptr<File> OpenLocked(const std::string& path, int flags, int lock) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw Exception("Cannot open file " + path + ": " + std::strerror(errno));
  const std::string refusal = RefusalOf(fd, lock);
  if (!refusal.empty()) {
    ::close(fd);
    throw Exception("Cannot open file " + path + ": " + refusal);
  }
  return std::make_unique<PosixFile>(fd, path);
}

/// The folder that holds `path`: "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// How deep a chain of links is followed, as the system follows one.
constexpr int kMostLinks = 40;

/// Where the link `link`, read as `target`, points: a relative target is
/// read from the link's own folder.
std::string LinkTargetOf(const std::string& link, const std::string& target) {
  if (target.starts_with('/')) return target;
  const std::size_t slash = link.find_last_of('/');
  return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

/// The link `link` as it reads, or an error naming `named`.
std::string ReadLink(const std::string& link, const std::string& named) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) throw Exception("Cannot create file " + named + ": " + std::strerror(errno));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);  // Perhaps cut short: read it again, whole.
  }
}

/// What a file of this type is, when it is not a regular file.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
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

/// The longest name the folder of `path` takes, in bytes: what the file
/// system says, but no more than kNameLimit (Linux's FAT says 1530, the
/// bytes 255 characters may need, yet takes 255 characters at most).
std::size_t NameLimitOf(const std::string& path) {
  const long limit = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
  return limit > 0 ? std::min(kNameLimit, static_cast<std::size_t>(limit)) : kNameLimit;
}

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

  std::unique_ptr<File> OpenToRead(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw Exception("Cannot read file " + path + ": " + std::strerror(errno));
    std::string reason;
    if (!IsRegularFile(fd)) {
      reason = "Not a regular file";
    } else if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
      reason = errno == EWOULDBLOCK ? "It is open in another program" : std::strerror(errno);
    }
    if (!reason.empty()) {
      ::close(fd);
      throw Exception("Cannot read file " + path + ": " + reason);
    }
    return std::make_unique<PosixFile>(fd, path);
  }

  TempFile CreateTemporaryBeside(const std::string& beside, std::uint32_t permissions) override {
    // Created like any new file, the umask taking its part, so the file it
    // becomes has the permissions cp would give it. It is locked from its
    // creation to its end: a later run that finds it beside the file tells
    // by that lock whether it is still being written (RemoveLeftover).
    return CreateUnderFreeName(
        beside, static_cast<std::uint64_t>(::getpid()),
        [&](const std::string& path) {
          const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                static_cast<mode_t>(permissions & 0777));
          if (fd < 0 && errno != EEXIST) {
            throw Exception("Cannot create file " + beside + ": " + std::strerror(errno));
          }
          if (fd < 0) return CreateAttempt{nullptr, true};
          struct stat st {};
          const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
          if ((!locked && errno == EWOULDBLOCK) || (::fstat(fd, &st) == 0 && st.st_nlink == 0)) {
            // A run clearing leftovers took it between its creation and its
            // lock, and removes it: the next name is tried.
            ::close(fd);
            return CreateAttempt{nullptr, true};
          }
          return CreateAttempt{std::make_unique<PosixFile>(fd, beside)};
        },
        NameLimitOf(beside));
  }

  std::vector<std::string> LeftoverTemporaries(const std::string& beside) override {
    std::vector<std::string> found;
    DIR* folder = ::opendir(FolderOf(beside).c_str());
    if (folder == nullptr) return found;
    const std::size_t start = NameStart(beside);
    const std::string name = beside.substr(start);
    const std::size_t nameLimit = NameLimitOf(beside);
    while (const dirent* entry = ::readdir(folder)) {
      if (!IsTemporaryNameFor(entry->d_name, name, nameLimit)) continue;
      std::string path = beside.substr(0, start) + entry->d_name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(std::move(path));
    }
    ::closedir(folder);
    std::sort(found.begin(), found.end());
    return found;
  }

  bool RemoveLeftover(const std::string& path) noexcept override {
    // The lock its maker holds from its creation says a run still writes
    // it; a file the lock can't be taken on, or that is no longer the one
    // under its name, stays.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held {};
    struct stat named {};
    const bool removable = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                           ::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                           named.st_ino == held.st_ino;
    const bool removed = removable && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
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

  std::string FileToReplace(const std::string& path) override {
    const auto refuse = [&](const std::string& reason) {
      return Exception("Cannot create file " + path + ": " + reason);
    };
    std::string at = path;
    for (int links = 0;; ++links) {
      struct stat st {};
      if (::lstat(at.c_str(), &st) != 0) {
        if (errno == ENOENT) return at;  // Made there (a dangling link's target included).
        throw refuse(std::strerror(errno));
      }
      if (!S_ISLNK(st.st_mode)) {
        if (!S_ISREG(st.st_mode)) {
          throw refuse(std::string("it is ") + KindOf(st.st_mode) + ", not a regular file");
        }
        // As an open for writing would be judged: by the effective user,
        // so root may replace a file whose write bits are off, as with cp.
        if (::faccessat(AT_FDCWD, at.c_str(), W_OK, AT_EACCESS) != 0) {
          throw refuse(std::strerror(errno));
        }
        return at;
      }
      if (links == kMostLinks) throw refuse(std::strerror(ELOOP));
      at = LinkTargetOf(at, ReadLink(at, path));
    }
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFileSystem files;  // Stateless: every call works on the OS alone.
  return files;
}

}  // namespace quillane
