// Files on Windows, through the wide-character API: paths are UTF-8 inside
// the program and UTF-16 at the system, so any folder name opens. Files are
// opened with share mode 0, which makes every open exclusive, except the
// shared opens for reading, which share reading with one another alone.
// Every path goes to the system in its long form, so that a file past 260
// characters opens, moves and goes like any other.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/long_path-win32.h"
#include "platform/platform.h"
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

  std::size_t Write(std::span<const std::uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      DWORD put = 0;
      if (!::WriteFile(handle_, data.data() + done, static_cast<DWORD>(data.size() - done), &put,
                       nullptr) ||
          put == 0) {
        break;
      }
      done += put;
    }
    return done;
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

/// Opens an existing disk file, sharing it as `share` says, or gives
/// INVALID_HANDLE_VALUE. Folders fail to open as files; devices such as
/// NUL are refused here.
HANDLE OpenExisting(const std::string& path, DWORD access, DWORD share) {
  if (path.empty()) return INVALID_HANDLE_VALUE;
  HANDLE handle = ::CreateFileW(LongPathOf(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

std::unique_ptr<File> OpenWithSharing(const std::string& path, DWORD access, DWORD share) {
  HANDLE handle = OpenExisting(path, access, share);
  if (handle == INVALID_HANDLE_VALUE) throw Exception("Cannot open file " + path);
  return std::make_unique<Win32File>(handle, path);
}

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

  TempFile CreateTemporaryBeside(const std::string& beside, std::uint32_t) override {
    // Shared for deletion only, so that a copy that fails half-way can be
    // removed before its handle is closed, as on other systems.
    const std::string stem = beside + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = stem + std::to_string(attempt);
      HANDLE handle =
          ::CreateFileW(LongPathOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle != INVALID_HANDLE_VALUE) {
        return {std::make_unique<Win32File>(handle, beside), path};
      }
      if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    throw Exception("Cannot create file " + beside);
  }

  /// MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
  bool Replace(const std::string& from, const std::string& to) override {
    return ::MoveFileExW(LongPathOf(from).c_str(), LongPathOf(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }

  /// Nothing to do: every move was written through when it returned.
  void SyncFolderOf(const std::string&) override {}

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
