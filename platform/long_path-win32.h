// Paths of any length for the Windows API's file calls.
#pragma once

#include <string>
#include <string_view>

namespace quillane::win32 {

/// The form of `path` (UTF-8) that the system's file calls take at any
/// length, past the 260 characters of a plain path: the full path, resolved
/// against the working directory when relative and with "." and ".." taken
/// out, behind `\\?\`, or `\\?\UNC\server\share\...` for a share. A path
/// already in that form, a device (`\\.\`, which names such as NUL become)
/// and the empty path are given as they are.
std::wstring LongPathOf(std::string_view path);

}  // namespace quillane::win32
