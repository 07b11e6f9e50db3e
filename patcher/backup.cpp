/*
 * Copies an open file into a temporary file next to its destination, then renames it into place.
 * The constructor makes the copy, the owner may write more through Open(), and MoveTo finishes it.
 * Until `moved_` is set, the destructor removes the temporary file.
 */
#include "patcher/backup.h"

#include <algorithm>
#include <vector>

namespace quillane {
namespace {

constexpr std::size_t kCopyBlock = 64 * 1024;

/// Copies `from` into `to`, calling `betweenBlocks` before each block.
template <typename Step>
void CopyContent(File& from, File& to, const Step& betweenBlocks) {
  std::vector<std::uint8_t> block(kCopyBlock);
  const std::uint64_t size = from.Size();
  for (std::uint64_t offset = 0; offset < size;) {
    betweenBlocks();
    std::span<std::uint8_t> part(
        block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, kCopyBlock)));
    // A short read means that the source shrank after its size was taken.
    if (from.ReadAt(offset, part) != part.size()) throw Exception("Stream read error");
    try {
      to.Write(part);
    } catch (const Exception& error) {
      // Which file, and why: a full disk is the common cause.
      throw Exception(std::string("Stream write error: ") + error.what());
    }
    offset += part.size();
  }
}

}  // namespace

TemporaryCopy::TemporaryCopy(FileSystem& files, File& source, const std::string& beside,
                             std::uint32_t permissions, OnInterrupt onInterrupt)
    : onInterrupt_(onInterrupt),
      beside_(beside),
      files_(files),
      folder_(files.OpenFolderOf(beside)),
      temp_(files.CreateTemporaryBeside(beside, permissions)) {
  try {
    CopyContent(source, *temp_.file, [this] { CancelIfInterrupted(); });
  } catch (...) {
    // The destructor doesn't run when the constructor throws, so the cleanup is repeated here. The
    // file is closed before it is removed, as Windows may refuse to remove an open one.
    temp_.file.reset();
    files_.Remove(temp_.path);
    throw;
  }
}

TemporaryCopy::~TemporaryCopy() {
  if (moved_) return;
  temp_.file.reset();
  files_.Remove(temp_.path);
}

void TemporaryCopy::CancelIfInterrupted() const {
  if (onInterrupt_ == OnInterrupt::Cancel && InterruptWaiting()) {
    throw Interrupted("Interrupted: " + beside_ + " is as it was");
  }
}

void TemporaryCopy::MoveTo(const std::string& dest) {
  CancelIfInterrupted();
  files_.MoveIntoPlace(temp_, dest);
  // Set before the folder is flushed: if the flush throws, the file has already moved and the
  // destructor must leave it alone.
  moved_ = true;
  folder_->CommitToDisk();
}

void BackupFile(FileSystem& files, File& Source, const std::string& Dest) {
  TemporaryCopy copy(files, Source, Dest, Source.Permissions());
  // The data goes to the disk before the name does, so the new name never stands for unwritten
  // content.
  copy.Open().CommitToDisk();
  copy.MoveTo(Dest);
}

}  // namespace quillane
