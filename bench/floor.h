// The least a patch run of the stand-in image can do: the positioned writes
// of MAIN, then ALL, one data flush, and with a backup the copy beside the
// image before them. The benchmark measures the patch run against it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillane::bench {

/// What a floor run did: whether every call succeeded, and how many
/// positioned writes reached the image.
struct FloorResult {
  bool ok = false;
  std::size_t writes = 0;
  std::uint64_t startSize = 0;  ///< The image's size before the first write.
  bool grown = false;           ///< A write has reached past startSize.
};

/// Patches the image at `path` (one with its copier header, so every record
/// is written at its own offset) with the built-in MAIN and ALL: each record
/// in record order, in pieces of at most 5000 bytes, each its own positioned
/// write (with one data flush before the first that grows the image, as the
/// applier flushes), then one data flush. With `backup`, first copies the whole image
/// to `path` + ".BAK" as a patch run does: into a new file beside it, in
/// 64 KiB blocks, flushed, renamed over the name, the folder flushed.
/// Reads the patches with its own walk of the IPS records, checks nothing
/// a run would check, and prints nothing.
FloorResult FloorRun(const char* path, bool backup);

}  // namespace quillane::bench
