// Files on Windows, through the wide-character API: paths are UTF-8 inside
// the program and UTF-16 at the system, so any folder name opens. Files are
// opened with share mode 0, which makes every open exclusive, except the
// shared opens for reading, which share reading with one another alone.
// Every path goes to the system in its long form, so that a file past 260
// characters opens, moves and goes like any other.
//
// A copy is moved into place by a handle of its own (a rename within the
// volume), pushed to the disk once more through that handle, and the folder
// is then flushed through a handle of its own, opened before the copy was
// made: MoveFileEx's write-through covers only a move done as a copy and a
// removal, not a rename.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/long_path-win32.h"
#include "platform/move_order.h"
#include "platform/temporary_name.h"
#include "platform/unicode-win32.h"

namespace quillane {
namespace {

using win32::ErrorText;
using win32::LongPathOf;

/// Puts a handle's file position back where it was when this goes. A read
/// or write given an offset moves the position of a handle opened for
/// synchronous use; the reads and writes at the current position must not
/// see that.
class PositionKeeper {
 public:
  explicit PositionKeeper(HANDLE handle) : handle_(handle) {
    kept_ = ::SetFilePointerEx(handle_, LARGE_INTEGER{}, &position_, FILE_CURRENT) != 0;
  }
  ~PositionKeeper() {
    if (kept_) ::SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  HANDLE handle_;
  LARGE_INTEGER position_{};
  bool kept_ = false;
};

/// How much one ReadFile asks for: what is left, or a gigabyte at most, so
/// the count always fits in a DWORD.
DWORD ReadPiece(std::size_t left) {
  return static_cast<DWORD>(std::min<std::size_t>(left, std::size_t{1} << 30));
}

/// Owns a file handle.
class Win32File : public File {
 public:
  Win32File(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32File() override { ::CloseHandle(handle_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  /// One seek and one write: a chunk that isn't written whole is an error.
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
    const PositionKeeper keeper(handle_);
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!::SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN))
      ThrowWriteError(::GetLastError());
    DWORD written = 0;
    if (!::WriteFile(handle_, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) {
      ThrowWriteError(::GetLastError());
    }
    if (written != data.size()) ThrowWriteError(ERROR_DISK_FULL);
  }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    const PositionKeeper keeper(handle_);
    std::size_t done = 0;
    while (done < data.size()) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset + done);
      at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
      DWORD got = 0;
      if (!::ReadFile(handle_, data.data() + done, ReadPiece(data.size() - done), &got, &at)) {
        DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        throw Exception("Cannot read file " + path_ + ": " + ErrorText(error));
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  void Write(std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      DWORD put = 0;
      if (!::WriteFile(handle_, data.data() + done, static_cast<DWORD>(data.size() - done), &put,
                       nullptr)) {
        ThrowWriteError(::GetLastError());
      }
      if (put == 0) ThrowWriteError(ERROR_DISK_FULL);
      done += put;
    }
  }

  void CommitToDisk() override {
    if (!::FlushFileBuffers(handle_)) ThrowWriteError(::GetLastError());
  }

  std::uint64_t Size() override {
    LARGE_INTEGER size;
    return ::GetFileSizeEx(handle_, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
  }

  std::uint32_t Permissions() override { return 0666; }

 private:
  [[noreturn]] void ThrowWriteError(DWORD error) const {
    throw Exception("Cannot write file " + path_ + ": " + ErrorText(error));
  }

  HANDLE handle_;
  std::string path_;
};

/// Opens an existing disk file, sharing it as `share` says, or throws
/// "Cannot open file <path>: <reason>", the system's reason. Folders fail to
/// open as files; devices such as NUL, and pipes, are refused here.
/// Opens an existing disk file: INVALID_HANDLE_VALUE, the system's error
/// left for GetLastError, when it can't, ERROR_BAD_FILE_TYPE for what is
/// not a disk file (a device, a pipe).
HANDLE OpenExisting(const std::string& path, DWORD access, DWORD share) {
  if (path.empty()) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = ::CreateFileW(LongPathOf(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    ::SetLastError(ERROR_BAD_FILE_TYPE);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

std::unique_ptr<File> OpenWithSharing(const std::string& path, DWORD access, DWORD share) {
  HANDLE handle = OpenExisting(path, access, share);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    throw Exception("Cannot open file " + path + ": " +
                    (error == ERROR_BAD_FILE_TYPE ? "not a regular file" : ErrorText(error)));
  }
  return std::make_unique<Win32File>(handle, path);
}

/// The folder that holds `path`, in the long form: what is left of its full
/// path when the last name is taken away.
std::wstring FolderOf(const std::string& path) {
  std::wstring full = LongPathOf(path);
  const std::size_t slash = full.find_last_of(L'\\');
  if (slash != std::wstring::npos) full.resize(slash);
  // A drive's root keeps its backslash: "\\?\C:" would name the volume.
  if (full.size() >= 2 && full.back() == L':') full += L'\\';
  return full;
}

/// A folder opened for writing, which is what FlushFileBuffers needs of it;
/// shared with every other opener, since it is only flushed.
class Win32Folder : public Folder {
 public:
  Win32Folder(HANDLE handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~Win32Folder() override { ::CloseHandle(handle_); }
  Win32Folder(const Win32Folder&) = delete;
  Win32Folder& operator=(const Win32Folder&) = delete;

  void CommitToDisk() override {
    if (!::FlushFileBuffers(handle_)) {
      throw Exception("Cannot write file " + path_ + ": " + ErrorText(::GetLastError()));
    }
  }

 private:
  HANDLE handle_;
  std::string path_;
};

/// A virus scanner or an indexer may hold a file it has just seen closed for
/// a moment; a move it refuses so is tried again for about a second.
bool IsBriefHold(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
         error == ERROR_LOCK_VIOLATION;
}
constexpr int kHoldRetries = 20;
constexpr DWORD kHoldPause = 50;  // Milliseconds.

/// `to` as the name FILE_RENAME_INFO takes without a root folder: the
/// system's own form of the full path (`\??\C:\...`, `\??\UNC\...`).
std::wstring RenameTargetOf(const std::string& to) {
  std::wstring target = LongPathOf(to);
  if (target.starts_with(L"\\\\?\\")) target[1] = L'?';
  return target;
}

/// Moves the file `from` over `to` by a handle of it; the system's error, or
/// 0. With `kept`, the handle is opened for writing too and, once the move
/// is made, kept there open, for the moved file's push.
DWORD RenameByHandle(const std::string& from, const std::string& to, HANDLE* kept = nullptr) {
  const DWORD access = DELETE | SYNCHRONIZE | (kept ? GENERIC_WRITE : 0);
  HANDLE handle = ::CreateFileW(LongPathOf(from).c_str(), access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  const std::wstring target = RenameTargetOf(to);
  const std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  std::copy(target.begin(), target.end(), info->FileName);
  info->FileName[target.size()] = L'\0';
  const bool moved = ::SetFileInformationByHandle(handle, FileRenameInfo, info,
                                                  static_cast<DWORD>(buffer.size())) != 0;
  const DWORD error = moved ? 0 : ::GetLastError();
  if (moved && kept) {
    *kept = handle;
  } else {
    ::CloseHandle(handle);
  }
  return error;
}

/// Moves `from` over `to`, trying again while something holds either for a
/// moment; `kept` as RenameByHandle() takes it. Throws "Cannot create file
/// <to>: <reason>".
void RenameRetrying(const std::string& from, const std::string& to, HANDLE* kept = nullptr) {
  DWORD error = RenameByHandle(from, to, kept);
  for (int retry = 0; error != 0 && IsBriefHold(error) && retry < kHoldRetries; ++retry) {
    ::Sleep(kHoldPause);
    error = RenameByHandle(from, to, kept);
  }
  if (error != 0) throw Exception("Cannot create file " + to + ": " + ErrorText(error));
}

/// The steps of a move into place on Windows: the copy's handle, shared
/// for deletion only, is closed first, since the move's own handle asks
/// for the file alone; that handle then pushes the moved file to the disk,
/// so that on FAT and exFAT the entry the move made holds its size and
/// first cluster before the folder is flushed.
class Win32MoveSteps : public MoveSteps {
 public:
  Win32MoveSteps(TempFile& temp, const std::string& to) : temp_(temp), to_(to) {}
  ~Win32MoveSteps() override {
    if (moved_ != INVALID_HANDLE_VALUE) ::CloseHandle(moved_);
  }
  Win32MoveSteps(const Win32MoveSteps&) = delete;
  Win32MoveSteps& operator=(const Win32MoveSteps&) = delete;

  void Close() override { temp_.file.reset(); }
  void Rename() override { RenameRetrying(temp_.path, to_, &moved_); }
  void PushMoved() override {
    if (!::FlushFileBuffers(moved_)) {
      throw Exception("Cannot write file " + to_ + ": " + ErrorText(::GetLastError()));
    }
  }

 private:
  TempFile& temp_;
  const std::string& to_;
  HANDLE moved_ = INVALID_HANDLE_VALUE;
};

/// The attributes of a file or folder, if it exists.
bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return !path.empty() &&
         ::GetFileAttributesExW(LongPathOf(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<File> OpenReadWrite(const std::string& path) override {
    return OpenWithSharing(path, GENERIC_READ | GENERIC_WRITE, 0);
  }

  std::unique_ptr<File> OpenShared(const std::string& path) override {
    return OpenWithSharing(path, GENERIC_READ, FILE_SHARE_READ);
  }

  std::unique_ptr<File> OpenToRead(const std::string& path) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const auto open = [&] {
      ::SetLastError(ERROR_SUCCESS);
      handle = OpenExisting(path, GENERIC_READ, FILE_SHARE_READ);
      if (handle != INVALID_HANDLE_VALUE) return DWORD{ERROR_SUCCESS};
      const DWORD error = ::GetLastError();
      return error != ERROR_SUCCESS ? error : DWORD{ERROR_FILE_NOT_FOUND};
    };
    DWORD error = open();
    for (int retry = 0; error != 0 && IsBriefHold(error) && retry < kHoldRetries; ++retry) {
      ::Sleep(kHoldPause);
      error = open();
    }
    if (error != 0) throw Exception("Cannot read file " + path + ": " + ErrorText(error));
    return std::make_unique<Win32File>(handle, path);
  }

  std::unique_ptr<Folder> OpenFolderOf(const std::string& path) override {
    // Backup semantics open a folder as a handle; every sharing is allowed,
    // so no other program's use of the folder is in the way.
    HANDLE handle = ::CreateFileW(FolderOf(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      throw Exception("Cannot create file " + path + ": " + ErrorText(::GetLastError()));
    }
    return std::make_unique<Win32Folder>(handle, path);
  }

  TempFile CreateTemporaryBeside(const std::string& beside, std::uint32_t) override {
    // Shared for deletion only, so that a copy that fails half-way can be
    // removed before its handle is closed, as on other systems.
    return CreateUnderFreeName(beside, ::GetCurrentProcessId(), [&](const std::string& path) {
      HANDLE handle =
          ::CreateFileW(LongPathOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS) {
          throw Exception("Cannot create file " + beside + ": " + ErrorText(error));
        }
        return CreateAttempt{nullptr, true};
      }
      return CreateAttempt{std::make_unique<Win32File>(handle, beside)};
    });
  }

  std::vector<std::string> LeftoverTemporaries(const std::string& beside) override {
    std::vector<std::string> found;
    const std::size_t start = NameStart(beside);
    const std::string name = beside.substr(start);
    std::wstring pattern = FolderOf(beside);
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
      if (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
        continue;
      }
      const std::string candidate = win32::Narrow(entry.cFileName);
      if (IsTemporaryNameFor(candidate, name, kNameLimit, true)) {
        found.push_back(beside.substr(0, start) + candidate);
      }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(found.begin(), found.end());
    return found;
  }

  bool RemoveLeftover(const std::string& path) noexcept override {
    // Its maker holds it open from its creation, so an open that shares
    // nothing fails while a run still writes it; one that succeeds removes
    // it as it closes.
    try {
      HANDLE handle =
          ::CreateFileW(LongPathOf(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (handle == INVALID_HANDLE_VALUE) return false;
      ::CloseHandle(handle);
      return true;
    } catch (...) {
      return false;  // Out of memory for the path: the file stays.
    }
  }

  void Replace(const std::string& from, const std::string& to) override {
    RenameRetrying(from, to);
  }

  void MoveIntoPlace(TempFile& temp, const std::string& to) override {
    Win32MoveSteps steps(temp, to);
    MoveInOrder(MoveOrder::Windows, steps);
  }

  void Remove(const std::string& path) noexcept override {
    try {
      ::DeleteFileW(LongPathOf(path).c_str());
    } catch (...) {
      // Out of memory for the path: the file stays, as with any failed removal.
    }
  }

  bool FileExists(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return Attributes(path, data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }

  std::uint64_t FileSize(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Attributes(path, data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }

  std::string FileToReplace(const std::string& path) override {
    // Opened without data access and with backup semantics, so a folder
    // opens too and no other opener's sharing is in the way.
    HANDLE handle = ::CreateFileW(LongPathOf(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return path;  // Absent: made. Else the making fails.
    const DWORD type = ::GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    const auto refuse = [&](const std::string& reason) {
      return Exception("Cannot create file " + path + ": " + reason);
    };
    if (type != FILE_TYPE_DISK) throw refuse("it is a device, not a regular file");
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      throw refuse("it is a folder, not a regular file");
    }
    // A read-only file is one the user has said must not be written.
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
      throw refuse(ErrorText(ERROR_ACCESS_DENIED));
    }
    return path;
  }

  bool SameFile(const std::string& a, const std::string& b) override {
    BY_HANDLE_FILE_INFORMATION first, second;
    return Identity(a, first) && Identity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
  }

 private:
  /// The volume and index that identify a file. Opened without data
  /// access, which no other opener's sharing refuses.
  static bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    if (path.empty()) return false;
    HANDLE handle = ::CreateFileW(LongPathOf(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = ::GetFileInformationByHandle(handle, &info) != 0;
    ::CloseHandle(handle);
    return known;
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static Win32FileSystem files;  // Stateless: every call works on the system alone.
  return files;
}

}  // namespace quillane
