// The text of a window or control, as the Windows API holds it.
#pragma once

#include <windows.h>

#include <string>

namespace quillane::win32 {

/// The caption of a window or the text of a control, in UTF-16.
inline std::wstring WindowTextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace quillane::win32
