// Files held in memory: the page's files in a browser, where the program
// sees only the copies the user gave it. Same rules as the disk's: every
// open is exclusive except the shared reads, which exclude only writers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

namespace quillane {

class MemoryFileSystem : public FileSystem {
 public:
  /// Puts a file of these bytes under `path`, replacing any there.
  void Put(const std::string& path, std::vector<std::uint8_t> bytes);
  /// The bytes of the file at `path`. Throws "Cannot open file <path>".
  const std::vector<std::uint8_t>& Bytes(const std::string& path) const;
  /// Forgets every file.
  void Clear();

  std::unique_ptr<File> OpenReadWrite(const std::string& path) override;
  std::unique_ptr<File> OpenShared(const std::string& path) override;
  std::unique_ptr<File> OpenToRead(const std::string& path) override;
  /// Memory has no disk to put names on: the folder's flush does nothing.
  std::unique_ptr<Folder> OpenFolderOf(const std::string& path) override;
  TempFile CreateTemporaryBeside(const std::string& beside, std::uint32_t permissions) override;
  void Replace(const std::string& from, const std::string& to) override;
  std::vector<std::string> LeftoverTemporaries(const std::string& beside) override;
  /// A file is in use while a File of it lives.
  bool RemoveLeftover(const std::string& path) noexcept override;
  void Remove(const std::string& path) noexcept override;
  bool FileExists(const std::string& path) override;
  std::uint64_t FileSize(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;

  /// One file's bytes and who holds it open.
  struct Entry {
    std::vector<std::uint8_t> bytes;
    int sharedOpeners = 0;
    bool exclusive = false;
  };

 private:
  std::map<std::string, std::shared_ptr<Entry>> files_;
};

/// The files of this page, which RealFileSystem() gives in a browser build
/// (platform/file-web.cpp).
MemoryFileSystem& PageFileSystem();

}  // namespace quillane
