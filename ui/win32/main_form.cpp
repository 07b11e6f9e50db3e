#include "ui/win32/main_form.h"

#include <commdlg.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "patchset/builtin_patches.h"
#include "platform/unicode-win32.h"
#include "ui/arrow_keys.h"
#include "ui/win32/dpi.h"
#include "ui/win32/message_dialogs.h"
#include "ui/win32/window_font.h"
#include "ui/win32/window_text.h"

namespace quillane::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TMainForm";
// No minimize or maximize box. No WS_CLIPCHILDREN: the window paints the
// inside of the group box, which a group box leaves to its parent.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr int kFirstControlId = 100;      // Clear of IDOK and IDCANCEL.
constexpr DWORD kOpenFileBuffer = 32768;  // Characters: room for any path.

const wchar_t* ClassOf(design::Kind kind) {
  return kind == design::Kind::EditBox ? L"EDIT" : L"BUTTON";
}

DWORD StyleOf(design::Kind kind) {
  switch (kind) {
    case design::Kind::GroupBox:
      return BS_GROUPBOX;
    case design::Kind::CheckBox:
      return BS_AUTOCHECKBOX;
    case design::Kind::RadioButton:
      return BS_AUTORADIOBUTTON | BS_NOTIFY;  // BS_NOTIFY: BN_SETFOCUS, the enter event.
    case design::Kind::EditBox:
      return ES_AUTOHSCROLL;
    case design::Kind::Button:
      return BS_PUSHBUTTON;
  }
  return 0;
}

/// The group box holds controls of its own, which dialog navigation must reach.
DWORD ExtendedStyleOf(design::Kind kind) {
  switch (kind) {
    case design::Kind::GroupBox:
      return WS_EX_CONTROLPARENT;
    case design::Kind::EditBox:
      return WS_EX_CLIENTEDGE;
    default:
      return 0;
  }
}

/// Where a control of the design lies at `dpi`, in its parent's client area.
RECT DesignedRect(const design::Control& control, UINT dpi) {
  const int left = Scaled(control.left, dpi), top = Scaled(control.top, dpi);
  return {left, top, left + Scaled(control.width, dpi), top + Scaled(control.height, dpi)};
}

/// Ends the system's hold on the dropped files' data.
struct DropFinisher {
  void operator()(HDROP drop) const { ::DragFinish(drop); }
};

/// True when `path` names an existing file, not a folder, at any length.
bool IsFile(const std::wstring& path) {
  return RealFileSystem().FileExists(Narrow(path));
}

}  // namespace

class TMainForm::TControls final : public window::TFormControls {
 public:
  explicit TControls(TMainForm& form) : form_(form) {}

  void CreateControl(const design::Control& control) override {
    const auto index = static_cast<std::size_t>(&control - design::kControls.data());
    HWND parent = control.parent.empty() ? form_.window_ : form_.ControlNamed(control.parent);
    DWORD style = WS_CHILD | WS_VISIBLE | StyleOf(control.kind);
    if (control.tabStop) style |= WS_TABSTOP;
    // The system's dialog navigation keeps to runs of controls, each started by WS_GROUP.
    if (design::StartsArrowRun(control, lastMade_)) style |= WS_GROUP;
    if (!control.enabled) style |= WS_DISABLED;
    const RECT bounds = DesignedRect(control, form_.dpi_);
    HWND handle = ::CreateWindowExW(
        ExtendedStyleOf(control.kind), ClassOf(control.kind), Widen(control.caption).c_str(), style,
        bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)), form_.instance_,
        nullptr);
    if (!handle) throw Exception("Cannot create the control " + std::string(control.name));
    if (control.checked) ::SendMessageW(handle, BM_SETCHECK, BST_CHECKED, 0);
    form_.controls_[index] = handle;
    lastMade_ = &control;
  }

  std::string Text(std::string_view name) const override {
    return Narrow(WindowTextOf(form_.ControlNamed(name)));
  }

  void SetText(std::string_view name, const std::string& text) override {
    ::SetWindowTextW(form_.ControlNamed(name), Widen(text).c_str());
  }

  bool IsChecked(std::string_view name) const override {
    return ::SendMessageW(form_.ControlNamed(name), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }

  void SetChecked(std::string_view name, bool checked) override {
    HWND control = form_.ControlNamed(name);
    ::SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (design::ControlNamed(name).kind != design::Kind::RadioButton) return;
    // Tab reaches the mode buttons at the checked one.
    const LONG_PTR style = ::GetWindowLongPtrW(control, GWL_STYLE);
    ::SetWindowLongPtrW(control, GWL_STYLE, checked ? style | WS_TABSTOP : style & ~WS_TABSTOP);
  }

  void SetEnabled(std::string_view name, bool enabled) override {
    ::EnableWindow(form_.ControlNamed(name), enabled);
  }

  bool CanFocus(std::string_view name) const override {
    HWND control = form_.ControlNamed(name);
    return ::IsWindowVisible(control) && ::IsWindowEnabled(control);
  }

  void Focus(std::string_view name) override { ::SetFocus(form_.ControlNamed(name)); }

  void UseFont(int stretch) override {
    OwnedFont font = CreateDesignFont(stretch, form_.dpi_);
    for (HWND control : form_.controls_) {
      ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    }
    font_ = std::move(font);  // The one the controls had goes only now.
  }

  bool CaptionFits(std::string_view name) const override {
    return win32::CaptionFits(form_.ControlNamed(name), design::ControlNamed(name).kind);
  }

  std::optional<std::string> ChooseFile(const std::string& start) override {
    const design::OpenDialog& design = design::kOpenDialog;
    const std::wstring lastFile = Widen(start);
    std::wstring filter = Widen(design.filterName);
    filter += L'\0';
    filter += Widen(design.filterPattern);
    filter += L'\0';
    std::vector<wchar_t> file(kOpenFileBuffer, L'\0');
    std::copy_n(lastFile.begin(), std::min<std::size_t>(lastFile.size(), kOpenFileBuffer - 1),
                file.begin());

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = form_.window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = kOpenFileBuffer;
    // OFN_NOCHANGEDIR: the dialog would otherwise move the working directory
    // to the folder it was in, on OK and on Cancel alike, and a relative path
    // in the box would then name a file there.
    dialog.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | (design.hideReadOnly ? OFN_HIDEREADONLY : 0) |
                   (design.pathMustExist ? OFN_PATHMUSTEXIST : 0) |
                   (design.fileMustExist ? OFN_FILEMUSTEXIST : 0) |
                   (design.resizable ? OFN_ENABLESIZING : 0);
    if (!::GetOpenFileNameW(&dialog)) return std::nullopt;  // Cancelled: nothing changes.
    return Narrow(file.data());
  }

  void ShowAbout(std::string_view caption, std::string_view text) override {
    ::MessageBoxW(form_.window_, Widen(text).c_str(), Widen(caption).c_str(), MB_OK);
  }

 private:
  TMainForm& form_;
  const design::Control* lastMade_ = nullptr;  ///< The control made last, in tab order.
  OwnedFont font_;  ///< The controls' font, which lives as long as they use it.
};

TMainForm::TMainForm(HINSTANCE instance, HWND owner)
    : instance_(instance),
      dialogs_(SystemMessageDialogs()),
      presented_(std::make_unique<TControls>(*this)),
      presenter_(*presented_, {dialogs_, RealFileSystem(), BuiltinPatches()}) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TMainForm::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hIcon = ::LoadIconW(instance_, L"MAINICON");
  windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw Exception("Cannot register the main window: " + ErrorText(::GetLastError()));
  }
  const design::Form& form = design::kForm;
  ::CreateWindowExW(0, kClassName, Widen(form.caption).c_str(), kWindowStyle, form.left, form.top,
                    form.width, form.height, owner, nullptr, instance_, this);
  if (!window_) throw Exception("Cannot create the main window: " + createError_);
}

TMainForm::~TMainForm() {
  if (window_) ::DestroyWindow(window_);
}

void TMainForm::Show(int showCommand) {
  ::ShowWindow(window_, showCommand);
  ::UpdateWindow(window_);
}

bool TMainForm::HandleDialogKey(MSG& message) {
  if (!window_) return false;
  if (message.message == WM_KEYDOWN) {
    const bool forward = message.wParam == VK_DOWN || message.wParam == VK_RIGHT;
    const design::Control* from = DesignOf(message.hwnd);
    if (from && (forward || message.wParam == VK_UP || message.wParam == VK_LEFT) &&
        presenter_.ArrowKey(from->name, forward)) {
      return true;
    }
  }
  return ::IsDialogMessageW(window_, &message);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TMainForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // The last message: the form lets go of the window, and the window
    // still gets the system's own handling under its handle.
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  // No exception may unwind through the system's code that called us.
  try {
    return self->HandleMessage(message, wParam, lParam);
  } catch (const std::exception& error) {
    if (message == WM_CREATE) {
      self->createError_ = error.what();
      return -1;  // CreateWindowExW fails; the constructor reports why.
    }
    self->dialogs_.ShowError(error.what());
    return 0;
  }
}

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam));
      return 0;
    case WM_NEXTDLGCTL:
      OnNextDlgCtl(wParam, LOWORD(lParam) != 0);
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wParam, lParam);
  }
}

void TMainForm::OnCreate() {
  // The window was made at its designed place and size in 96-ppi pixels;
  // it and its controls take the pixels of the monitor it is on.
  dpi_ = DpiOf(window_);
  PlaceAsDesigned();
  presenter_.Build();
  ::DragAcceptFiles(window_, TRUE);
}

void TMainForm::PlaceAsDesigned() {
  // The frame is the system's and is drawn at the DPI's own thickness; the
  // client area is the design's scaled.
  const design::Form& form = design::kForm;
  const SIZE designFrame = OuterSizeAt({0, 0}, kWindowStyle, kDesignDpi);
  const SIZE client = {Scaled(form.width - designFrame.cx, dpi_),
                       Scaled(form.height - designFrame.cy, dpi_)};
  const SIZE outer = OuterSizeAt(client, kWindowStyle, dpi_);
  ::SetWindowPos(window_, nullptr, Scaled(form.left, dpi_), Scaled(form.top, dpi_), outer.cx,
                 outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMainForm::LayOutControls() {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const RECT bounds = DesignedRect(design::kControls[i], dpi_);
    ::MoveWindow(controls_[i], bounds.left, bounds.top, bounds.right - bounds.left,
                 bounds.bottom - bounds.top, FALSE);
  }
}

void TMainForm::OnDpiChanged(UINT dpi, const RECT& suggested) {
  dpi_ = dpi;
  ::SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // While the window is being made, the controls still to come take the new DPI.
  if (std::find(controls_.begin(), controls_.end(), nullptr) != controls_.end()) return;
  LayOutControls();
  presenter_.FitFontToCaptions();
  ::InvalidateRect(window_, nullptr, TRUE);
}

void TMainForm::OnCommand(int id, HWND control, UINT code) {
  if (id == IDOK) {
    // Enter: a focused push button is pressed, as in a dialog.
    HWND focus = ::GetFocus();
    const design::Control* focused = DesignOf(focus);
    if (focused && focused->kind == design::Kind::Button) ::SendMessageW(focus, BM_CLICK, 0, 0);
    return;
  }
  const design::Control* design = DesignOf(control);
  if (!design) return;
  if (code == BN_CLICKED) presenter_.ControlClicked(design->name);
  if (code == BN_SETFOCUS) presenter_.ControlEntered(design->name);
}

void TMainForm::OnActivate(UINT state) {
  if (state == WA_INACTIVE) {
    HWND focus = ::GetFocus();
    if (focus && ::IsChild(window_, focus)) lastFocus_ = focus;
    return;
  }
  // The focus goes back where it was; the first time, to the first control
  // in tab order that takes it.
  HWND target = lastFocus_ && ::IsWindowEnabled(lastFocus_)
                    ? lastFocus_
                    : ::GetNextDlgTabItem(window_, nullptr, FALSE);
  if (target) ::SetFocus(target);
}

void TMainForm::OnNextDlgCtl(WPARAM target, bool isHandle) {
  HWND next = isHandle ? reinterpret_cast<HWND>(target)
                       : ::GetNextDlgTabItem(window_, ::GetFocus(), target != 0);
  if (next) ::SetFocus(next);
}

void TMainForm::OnDropFiles(HDROP drop) {
  const std::unique_ptr<std::remove_pointer_t<HDROP>, DropFinisher> finished(drop);
  // One file, nothing else: several files or a folder change nothing.
  if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) != 1) return;
  std::wstring path(::DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
  path.resize(::DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
  if (IsFile(path)) presenter_.ChooseRomFile(Narrow(path));
}

void TMainForm::OnDestroy() {
  ::PostQuitMessage(0);
}

HWND TMainForm::ControlNamed(std::string_view name) const {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (design::kControls[i].name == name) return controls_[i];
  }
  throw Exception("No control " + std::string(name));
}

const design::Control* TMainForm::DesignOf(HWND control) const {
  if (!control) return nullptr;
  const int index = ::GetDlgCtrlID(control) - kFirstControlId;
  if (index < 0 || static_cast<std::size_t>(index) >= controls_.size()) return nullptr;
  return controls_[index] == control ? &design::kControls[index] : nullptr;
}

}  // namespace quillane::win32
