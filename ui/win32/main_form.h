// The main window on the Windows API, built from the shared window design.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "ui/main_presenter.h"
#include "ui/window_design.h"

namespace quillane::win32 {

/// `MainForm`: one window procedure and one handler per message; what the
/// window does is the shared presenter's, and this is its Windows side.
class TMainForm {
 public:
  /// Registers the window class and creates the window with its controls,
  /// hidden, owned by `owner` (the application window) when one is given.
  /// Throws Exception when the system refuses.
  explicit TMainForm(HINSTANCE instance, HWND owner = nullptr);
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  /// Shows the window where it was designed.
  void Show(int showCommand);

  /// Keyboard navigation between the controls (Tab, arrows, Enter);
  /// true when `message` was used up by it.
  bool HandleDialogKey(MSG& message);

  /// The window itself.
  HWND Handle() const { return window_; }

  /// The control made from the design's row `name`. Throws Exception when
  /// there is none.
  HWND ControlNamed(std::string_view name) const;

 private:
  /// The controls as the presenter sees them (main_form.cpp).
  class TControls;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // One handler per window message.
  void OnCreate();
  void OnCommand(int id, HWND control, UINT code);
  void OnActivate(UINT state);
  void OnNextDlgCtl(WPARAM target, bool isHandle);
  void OnDropFiles(HDROP drop);
  /// Moved to a monitor of another DPI: takes the rectangle the system
  /// suggests and scales the controls and the font to `dpi`.
  void OnDpiChanged(UINT dpi, const RECT& suggested);
  void OnDestroy();

  /// Puts the window at its designed place and size, scaled to the DPI.
  void PlaceAsDesigned();
  /// Puts every control at its designed place and size, scaled to the DPI.
  void LayOutControls();
  /// The design's row of `control`, or nullptr when it is none of the window's.
  const design::Control* DesignOf(HWND control) const;

  HINSTANCE instance_;
  HWND window_ = nullptr;
  UINT dpi_ = 96;  ///< The pixels per inch of the window's monitor, which it is scaled to.
  std::array<HWND, design::kControls.size()> controls_{};  ///< By the design's rows.
  HWND lastFocus_ = nullptr;  ///< Given back the focus when the window is activated again.
  RunDialogs& dialogs_;
  std::unique_ptr<TControls> presented_;
  window::TMainPresenter presenter_;
  std::string createError_;  ///< Why WM_CREATE failed, for the constructor to report.
};

}  // namespace quillane::win32
