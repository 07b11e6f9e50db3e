/*
 * Applies two built-in IPS patches to an image with bare POSIX calls. FloorRun opens the image
 * once and hands that descriptor to each step: the optional backup is copied first, while the
 * bytes are still unpatched, then WritePatch decodes each patch and WriteAt issues its writes. One
 * FloorResult passes through both patches, so the write count and the grown flag carry over from
 * MAIN to ALL. A step that fails skips the later ones, except the close.
 */
#include "bench/floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/builtin_resources.h"

namespace quillane::bench {
namespace {

constexpr std::size_t kPiece = 5000;           // The applier's largest write.
constexpr std::size_t kCopyBlock = 64 * 1024;  // The backup's block.

/// The built-in patch of that name, or an empty range.
std::span<const unsigned char> Patch(const char* name) {
  for (const BuiltinItem& item : BuiltinItems()) {
    if (std::strcmp(item.type, "IPS") == 0 && std::strcmp(item.name, name) == 0) {
      return {item.begin, item.end};
    }
  }
  // WritePatch refuses a range this short, so a missing patch ends as a failed run, not as one
  // with nothing to write.
  return {};
}

// Big-endian, as IPS stores its numbers: the bytes 01 02 00 give 0x010200, or 66048.
std::uint32_t Number(const unsigned char* bytes, int length) {
  std::uint32_t value = 0;
  for (int i = 0; i < length; ++i) value = (value << 8) | bytes[i];
  return value;
}

bool WriteAt(int fd, const unsigned char* data, std::size_t size, std::uint64_t offset,
             FloorResult& result) {
  // As the applier does: one flush before the first write that grows the file.
  if (!result.grown && offset + size > result.startSize) {
    // When the very first write already grows the file, nothing is waiting to be flushed and only
    // the flag is set.
    if (result.writes > 0 && ::fdatasync(fd) != 0) return false;
    result.grown = true;
  }
  ++result.writes;
  // A short write counts as a failure; the rest is not retried.
  return ::pwrite(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

/// Writes every record of `patch` in record order, up to "EOF".
bool WritePatch(int fd, std::span<const unsigned char> patch, FloorResult& result) {
  static unsigned char fill[kPiece];
  if (patch.size() < 5) return false;
  const unsigned char* at = patch.data() + 5;  // After "PATCH".
  const unsigned char* end = patch.data() + patch.size();
  while (end - at >= 3 && std::memcmp(at, "EOF", 3) != 0) {
    if (end - at < 5) return false;
    std::uint64_t offset = Number(at, 3);
    std::size_t size = Number(at + 3, 2);
    at += 5;
    const unsigned char* data = at;
    // Size 0 marks a run: a two-byte length and one fill byte follow in place of data.
    const bool run = size == 0;
    if (run) {
      if (end - at < 3) return false;
      size = Number(at, 2);
      // One piece of fill is enough, since each piece of a run is written from the buffer's start.
      std::memset(fill, at[2], size < kPiece ? size : kPiece);
      at += 3;
    } else {
      if (static_cast<std::size_t>(end - at) < size) return false;
      at += size;
    }
    // A record of 12000 bytes goes out as 5000, 5000 and 2000.
    for (std::size_t done = 0; done < size;) {
      const std::size_t piece = size - done < kPiece ? size - done : kPiece;
      if (!WriteAt(fd, run ? fill : data + done, piece, offset + done, result)) return false;
      done += piece;
    }
  }
  // Tells a patch that reached its end mark from one that was cut short.
  return end - at >= 3;
}

/// The folder that holds `path`, written into `folder`.
void FolderOf(const char* path, char* folder, std::size_t room) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) {
    std::snprintf(folder, room, ".");
  } else if (slash == path) {
    std::snprintf(folder, room, "/");
  } else {
    std::snprintf(folder, room, "%.*s", static_cast<int>(slash - path), path);
  }
}

/// Copies the open image to `path` + ".BAK" through a new file beside it.
bool CopyBeside(int image, const char* path) {
  char temporary[4096], name[4096], folder[4096];
  std::snprintf(temporary, sizeof temporary, "%s.BAK.tmp-%d", path, static_cast<int>(::getpid()));
  std::snprintf(name, sizeof name, "%s.BAK", path);
  FolderOf(path, folder, sizeof folder);
  int copy = ::open(temporary, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (copy < 0) return false;
  static unsigned char block[kCopyBlock];
  bool ok = true;
  for (off_t offset = 0;;) {
    const ssize_t got = ::pread(image, block, sizeof block, offset);
    if (got < 0) ok = false;
    if (got <= 0) break;
    if (::write(copy, block, static_cast<std::size_t>(got)) != got) {
      ok = false;
      break;
    }
    offset += got;
  }
  // The calls stand before "&& ok" so that both run even after a failed copy, while the rename
  // below needs ok first: an incomplete copy never takes the backup's name.
  ok = ::fdatasync(copy) == 0 && ok;
  ok = ::close(copy) == 0 && ok;
  ok = ok && std::rename(temporary, name) == 0;
  if (!ok) {
    ::unlink(temporary);
    return false;
  }
  // The new name is an entry in the folder, so it is durable only once the folder itself is
  // flushed.
  int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  ok = ::fsync(dir) == 0;
  ::close(dir);
  return ok;
}

}  // namespace

FloorResult FloorRun(const char* path, bool backup) {
  FloorResult result;
  const std::span<const unsigned char> main = Patch("MAIN"), all = Patch("ALL");
  int image = ::open(path, O_RDWR | O_CLOEXEC);
  if (image < 0) return result;
  struct stat status;
  if (::fstat(image, &status) != 0) return result;
  result.startSize = static_cast<std::uint64_t>(status.st_size);
  result.ok = (!backup || CopyBeside(image, path)) && WritePatch(image, main, result) &&
              WritePatch(image, all, result) && ::fdatasync(image) == 0;
  // Closes the image whatever happened before, and a failed close fails the run.
  result.ok = ::close(image) == 0 && result.ok;
  return result;
}

}  // namespace quillane::bench
