// The standard streams on Windows: the process's standard handles. A parent
// may start a console program without one (none at all, or a handle value
// that is not valid in this process). The C runtime checks the handles as it
// starts, before main, and writes nothing through one that was not valid
// then. The handles themselves are another matter: a value that was not
// valid may become that of a file the program opens later, so whatever
// asked GetStdHandle() for it then would reach that file. Each missing
// handle is replaced by one of the null device before anything is opened.
#include <windows.h>

#include <cstdlib>

#include "platform/standard_streams.h"

namespace quillane {
namespace {

/// True for a handle of the process that the system knows.
bool IsValidHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  ::SetLastError(NO_ERROR);
  return ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
}

}  // namespace

MissingStandardStreams OpenMissingStandardStreams() {
  MissingStandardStreams missing;
  const struct {
    DWORD id;
    DWORD access;
    bool* flag;
  } streams[] = {{STD_INPUT_HANDLE, GENERIC_READ, &missing.input},
                 {STD_OUTPUT_HANDLE, GENERIC_WRITE, &missing.output},
                 {STD_ERROR_HANDLE, GENERIC_WRITE, &missing.error}};
  for (const auto& stream : streams) {
    if (IsValidHandle(::GetStdHandle(stream.id))) continue;
    *stream.flag = true;
    HANDLE null = ::CreateFileW(L"NUL", stream.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE || !::SetStdHandle(stream.id, null)) std::_Exit(1);
  }
  return missing;
}

}  // namespace quillane
