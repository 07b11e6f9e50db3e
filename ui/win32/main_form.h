// The main window on the Windows API, built from the shared window design.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "ui/patch_run.h"
#include "ui/win32/message_dialogs.h"
#include "ui/window_design.h"

namespace quillane::win32 {

/// `MainForm`: one window procedure, one handler per message, and the
/// design's event handlers, which run the shared patch run.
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
  using Handler = void (TMainForm::*)();
  struct HandlerEntry {
    std::string_view name;
    Handler handler;
  };
  struct FontDeleter {
    void operator()(HFONT font) const { ::DeleteObject(font); }
  };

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

  // The design's event handlers.
  void rdbSpecificEnter();
  void rdbAllEnter();
  void rdbNoFixesEnter();
  void btnHelpClick();
  void btnFindClick();
  void btnPatchClick();
  void btnAboutClick();

  void SetPatchGroupEnabled(bool enabled);
  void CreateControl(std::size_t index, bool startsGroup);
  /// Puts the window at its designed place and size, scaled to the DPI.
  void PlaceAsDesigned();
  /// Puts every control at its designed place and size, scaled to the DPI.
  void LayOutControls();
  /// Gives every control the design font, narrowed as little as it takes
  /// for each caption to fit its control.
  void FitFontToCaptions();
  void UseFont(int stretch);
  bool AllCaptionsFit() const;
  /// Moves among the mode buttons in their order on screen for an arrow
  /// key; true when `message` was one, pressed on a mode button.
  bool MoveAmongModeButtons(const MSG& message);
  /// Puts `path` in the path box; the open-file dialog opens on it next.
  void ChooseRomFile(const std::wstring& path);
  void RunHandler(std::string_view name);
  void CheckRadio(HWND chosen);
  TRunState ReadState() const;
  const design::Control* DesignOf(HWND control) const;

  static const HandlerEntry kHandlers[];

  HINSTANCE instance_;
  HWND window_ = nullptr;
  UINT dpi_ = 96;  ///< The pixels per inch of the window's monitor, which it is scaled to.
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;
  std::array<HWND, design::kControls.size()> controls_{};
  HWND lastFocus_ = nullptr;  ///< Given back the focus when the window is activated again.
  std::wstring lastFile_;     ///< The open-file dialog starts on this file.
  MessageDialogs dialogs_;
  std::string createError_;  ///< Why WM_CREATE failed, for the constructor to report.
};

}  // namespace quillane::win32
