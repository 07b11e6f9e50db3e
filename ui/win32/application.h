// The application object on the Windows API: its title on the taskbar and
// the message loop.
#pragma once

#include <windows.h>

#include <string_view>

namespace quillane::win32 {

/// A hidden window that carries the application title and owns the main
/// window. The taskbar gives a button to visible windows without an owner,
/// so the program appears there under the application title while the main
/// window keeps its own caption. The window has no size and stands outside
/// every screen, so nothing of it is ever drawn.
class TApplication {
 public:
  /// Creates the application window, titled `title`. Throws Exception when
  /// the system refuses.
  TApplication(HINSTANCE instance, std::string_view title);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  /// The application window, owner of the main window.
  HWND Handle() const { return window_; }

  /// Shows the application window, which gives it its taskbar button, and
  /// names `mainWindow` as the one to activate or close in its place.
  void Show(HWND mainWindow);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
};

}  // namespace quillane::win32
