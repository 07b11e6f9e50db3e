#include "patcher/backup.h"

#include <algorithm>
#include <vector>

namespace quillane {
namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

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

TemporaryCopy::TemporaryCopy(FileSystem& files, File& source, const std::string& beside)
    : files_(files), temp_(files.CreateTemporaryBeside(beside)) {
  try {
    CopyContent(source, *temp_.file);
  } catch (...) {
    Close();
    files_.Remove(temp_.path);
    throw;
  }
}

TemporaryCopy::~TemporaryCopy() {
  if (moved_) return;
  Close();
  files_.Remove(temp_.path);
}

void TemporaryCopy::MoveTo(const std::string& dest) {
  Close();
  if (!files_.Replace(temp_.path, dest)) throw Exception("Cannot create file " + dest);
  moved_ = true;
}

void BackupFile(FileSystem& files, const std::string& Source, const std::string& Dest) {
  std::unique_ptr<File> source = files.OpenRead(Source);
  TemporaryCopy copy(files, *source, Dest);
  if (!copy.Open().Flush()) throw Exception("Stream write error");
  copy.MoveTo(Dest);
}

}  // namespace quillane
