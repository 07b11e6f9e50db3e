// The main window on the Windows API, built from the shared window design.
#pragma once

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "ui/main_presenter.h"
#include "ui/win32/message_dialogs.h"
#include "ui/window_design.h"

namespace quillane::win32 {

/// `MainForm`: one window procedure and one handler per message; what the
/// window does is the shared presenter's, and this is its Windows side.
class TMainForm : private window::TFormControls {
 public:
  /// Registers the window class and creates the window with its controls,
  /// hidden, owned by `owner` (the application window) when one is given.
  /// Throws Exception when the system refuses.
  explicit TMainForm(HINSTANCE instance, HWND owner = nullptr);
  ~TMainForm() override;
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

  // The controls as the presenter sees them.
  void CreateControl(const design::Control& control) override;
  std::string Text(std::string_view name) const override;
  void SetText(std::string_view name, const std::string& text) override;
  bool IsChecked(std::string_view name) const override;
  void SetChecked(std::string_view name, bool checked) override;
  void SetEnabled(std::string_view name, bool enabled) override;
  bool CanFocus(std::string_view name) const override;
  void Focus(std::string_view name) override;
  void UseFont(int stretch) override;
  bool CaptionFits(std::string_view name) const override;
  std::optional<std::string> ChooseFile(const std::string& file) override;
  void ShowAbout(std::string_view caption, std::string_view text) override;

  /// Puts the window at its designed place and size, scaled to the DPI.
  void PlaceAsDesigned();
  /// Puts every control at its designed place and size, scaled to the DPI.
  void LayOutControls();
  /// The design's row of `control`, or nullptr when it is none of the window's.
  const design::Control* DesignOf(HWND control) const;

  HINSTANCE instance_;
  HWND window_ = nullptr;
  UINT dpi_ = 96;  ///< The pixels per inch of the window's monitor, which it is scaled to.
  std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font_;
  std::array<HWND, design::kControls.size()> controls_{};
  const design::Control* lastMade_ = nullptr;  ///< The control made last, in tab order.
  HWND lastFocus_ = nullptr;  ///< Given back the focus when the window is activated again.
  MessageDialogs dialogs_;
  window::TMainPresenter presenter_;
  std::string createError_;  ///< Why WM_CREATE failed, for the constructor to report.
};

}  // namespace quillane::win32
