// The names temporary files are given, the same on every system: the name
// of the file each is to become, a mark that says it is Quillane's copy in
// the making, the process that made it and a count, all within the file
// system's limit on a name's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace quillane {

/// The longest name, in bytes, most file systems take (ext4, XFS, Btrfs;
/// FAT, exFAT and NTFS count 255 UTF-16 units, never fewer than its bytes).
inline constexpr std::size_t kNameLimit = 255;

/// What one attempt to create a file under a chosen name gave.
struct CreateAttempt {
  std::unique_ptr<File> file;  ///< The new file, or null.
  bool nameTaken = false;      ///< Null because a file of that name exists.
};

/// Where the last name of `path` begins: past its last folder separator
/// (a slash; on Windows also a backslash or a drive's colon).
std::size_t NameStart(std::string_view path);

/// The name of the n-th temporary file that process `process` makes to
/// become the file named `name` (a name, not a path):
/// "<name>.tmp-quillane-<process>-<n>" when that fits in `limit` bytes
/// whatever the process and count, otherwise `name` cut short at a
/// character's boundary and marked with "~" and a hash of the whole name
/// (64-bit FNV-1a, in hex), so that long names alike in their start still
/// differ.
std::string TemporaryName(std::string_view name, std::uint64_t process, int n,
                          std::size_t limit = kNameLimit);

/// True when `candidate` (a name) is one TemporaryName() gives for `name`
/// at `limit`, for any process and count. `ignoreCase` compares the part
/// that comes from `name` without regard to ASCII letter case, as names
/// are compared on Windows.
bool IsTemporaryNameFor(std::string_view candidate, std::string_view name,
                        std::size_t limit = kNameLimit, bool ignoreCase = false);

/// Creates a file beside `beside` under the first free name
/// TemporaryName() gives, n counting from 0, through `create`, which makes
/// the file of the path it is given exclusively. Throws "Cannot create
/// file <beside>" when an attempt fails for another reason than a taken
/// name, or every name tried is taken.
TempFile CreateUnderFreeName(const std::string& beside, std::uint64_t process,
                             const std::function<CreateAttempt(const std::string&)>& create,
                             std::size_t limit = kNameLimit);

}  // namespace quillane
