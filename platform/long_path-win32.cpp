// Paths of any length: Windows takes a path longer than MAX_PATH in its
// file calls only in the `\\?\` form, which the system passes on without
// the usual rewriting. That rewriting (the working directory, "." and "..",
// slashes) is therefore done first, by GetFullPathNameW.
#include "platform/long_path-win32.h"

#include <windows.h>

#include "platform/unicode-win32.h"

namespace quillane::win32 {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kSharePrefix = L"\\\\";
constexpr std::wstring_view kLongSharePrefix = L"\\\\?\\UNC\\";

/// `path` made absolute and tidied by the system; `path` itself when it can't.
std::wstring FullPathOf(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return full;
}

bool IsDrivePath(std::wstring_view path) {
  return path.size() >= 3 && path[1] == L':' && path[2] == L'\\';
}

}  // namespace

std::wstring LongPathOf(std::string_view path) {
  const std::wstring wide = Widen(path);
  if (wide.empty() || wide.starts_with(kLongPrefix) || wide.starts_with(kDevicePrefix)) {
    return wide;
  }
  const std::wstring full = FullPathOf(wide);
  if (full.starts_with(kLongPrefix) || full.starts_with(kDevicePrefix)) return full;
  if (full.starts_with(kSharePrefix)) return std::wstring(kLongSharePrefix) + full.substr(2);
  if (IsDrivePath(full)) return std::wstring(kLongPrefix) + full;
  return full;
}

}  // namespace quillane::win32
