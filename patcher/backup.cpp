#include "patcher/backup.h"

#include <algorithm>
#include <vector>

namespace quillane {
namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

/// Removes a temporary file when it goes out of scope unless it was kept.
class TempFileGuard {
 public:
  TempFileGuard(FileSystem& files, std::string path) : files_(files), path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!kept_) files_.Remove(path_);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Keep() { kept_ = true; }

 private:
  FileSystem& files_;
  std::string path_;
  bool kept_ = false;
};

void CopyContent(File& from, File& to) {
  std::vector<std::uint8_t> block(kCopyBlock);
  std::uint64_t remaining = from.Size();
  while (remaining > 0) {
    std::span<std::uint8_t> part(
        block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kCopyBlock)));
    if (from.Read(part) != part.size()) throw Exception("Stream read error");
    if (to.Write(part) != part.size()) throw Exception("Stream write error");
    remaining -= part.size();
  }
}

}  // namespace

void BackupFile(FileSystem& files, const std::string& Source, const std::string& Dest) {
  std::unique_ptr<File> source = files.OpenRead(Source);
  TempFile temp = files.CreateTemporaryBeside(Dest);
  TempFileGuard guard(files, temp.path);
  CopyContent(*source, *temp.file);
  if (!temp.file->Flush()) throw Exception("Stream write error");
  temp.file.reset();
  if (!files.Replace(temp.path, Dest)) throw Exception("Cannot create file " + Dest);
  guard.Keep();
}

}  // namespace quillane
