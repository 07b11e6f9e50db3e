#include "ui/win32/main_form.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "platform/unicode-win32.h"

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

bool IsChecked(HWND control) {
  return ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

/// The order controls are created in, which is their tab order: the
/// window's own controls first, then each parent's children, each by tab order.
std::vector<std::size_t> CreationOrder() {
  std::vector<std::size_t> order(design::kControls.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) {
    const design::Control& x = design::kControls[a];
    const design::Control& y = design::kControls[b];
    if (x.parent.empty() != y.parent.empty()) return x.parent.empty();
    if (x.parent != y.parent) return x.parent < y.parent;
    return x.tabOrder < y.tabOrder;
  });
  return order;
}

}  // namespace

const TMainForm::HandlerEntry TMainForm::kHandlers[] = {
    {"rdbSpecificEnter", &TMainForm::rdbSpecificEnter},
    {"rdbAllEnter", &TMainForm::rdbAllEnter},
    {"rdbNoFixesEnter", &TMainForm::rdbNoFixesEnter},
    {"btnHelpClick", &TMainForm::btnHelpClick},
    {"btnFindClick", &TMainForm::btnFindClick},
    {"btnPatchClick", &TMainForm::btnPatchClick},
    {"btnAboutClick", &TMainForm::btnAboutClick},
};

TMainForm::TMainForm(HINSTANCE instance)
    : instance_(instance), lastFile_(Widen(design::kOpenDialog.initialFile)) {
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
                    form.width, form.height, nullptr, nullptr, instance_, this);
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
  return window_ && ::IsDialogMessageW(window_, &message);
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
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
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
    case WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return ::DefWindowProcW(window_, message, wParam, lParam);
  }
}

void TMainForm::OnCreate() {
  for (const design::Control& control : design::kControls) {
    if (control.event == design::Event::None) continue;
    if (std::none_of(std::begin(kHandlers), std::end(kHandlers),
                     [&](const HandlerEntry& entry) { return entry.name == control.handler; })) {
      throw Exception("No handler " + std::string(control.handler));
    }
  }
  const design::Form& form = design::kForm;
  font_.reset(::CreateFontW(form.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            Widen(form.fontName).c_str()));
  for (std::size_t index : CreationOrder()) CreateControl(index);
}

void TMainForm::CreateControl(std::size_t index) {
  const design::Control& control = design::kControls[index];
  HWND parent = control.parent.empty() ? window_ : ControlNamed(control.parent);
  DWORD style = WS_CHILD | WS_VISIBLE | StyleOf(control.kind);
  if (control.tabStop) style |= WS_TABSTOP;
  if (!control.enabled) style |= WS_DISABLED;
  HWND handle = ::CreateWindowExW(
      ExtendedStyleOf(control.kind), ClassOf(control.kind), Widen(control.caption).c_str(), style,
      control.left, control.top, control.width, control.height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + index)), instance_, nullptr);
  if (!handle) throw Exception("Cannot create the control " + std::string(control.name));
  ::SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  if (control.checked) ::SendMessageW(handle, BM_SETCHECK, BST_CHECKED, 0);
  controls_[index] = handle;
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
  if (design->kind == design::Kind::RadioButton && code == BN_CLICKED) CheckRadio(control);
  if ((design->event == design::Event::Enter && code == BN_SETFOCUS) ||
      (design->event == design::Event::Click && code == BN_CLICKED)) {
    RunHandler(design->handler);
  }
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

void TMainForm::OnDestroy() {
  ::PostQuitMessage(0);
}

void TMainForm::rdbSpecificEnter() {
  CheckRadio(ControlNamed("rdbSpecific"));
  SetPatchGroupEnabled(true);
}

void TMainForm::rdbAllEnter() {
  CheckRadio(ControlNamed("rdbAll"));
  SetPatchGroupEnabled(false);
}

void TMainForm::rdbNoFixesEnter() {
  SetPatchGroupEnabled(false);
}

void TMainForm::btnHelpClick() {
  dialogs_.ShowInformation(std::string(design::kHelpText));
}

void TMainForm::btnFindClick() {
  const design::OpenDialog& design = design::kOpenDialog;
  std::wstring filter = Widen(design.filterName);
  filter += L'\0';
  filter += Widen(design.filterPattern);
  filter += L'\0';
  std::vector<wchar_t> file(kOpenFileBuffer, L'\0');
  std::copy_n(lastFile_.begin(), std::min<std::size_t>(lastFile_.size(), kOpenFileBuffer - 1),
              file.begin());

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kOpenFileBuffer;
  dialog.Flags = OFN_EXPLORER | (design.hideReadOnly ? OFN_HIDEREADONLY : 0) |
                 (design.pathMustExist ? OFN_PATHMUSTEXIST : 0) |
                 (design.fileMustExist ? OFN_FILEMUSTEXIST : 0) |
                 (design.resizable ? OFN_ENABLESIZING : 0);
  if (!::GetOpenFileNameW(&dialog)) return;  // Cancelled: nothing changes.
  lastFile_ = file.data();
  ::SetWindowTextW(ControlNamed("txbRomName"), lastFile_.c_str());
}

void TMainForm::btnPatchClick() {
  RunPatch(ReadState(), dialogs_);
}

void TMainForm::btnAboutClick() {
  ::MessageBoxW(window_, Widen(design::kAboutText).c_str(), Widen(design::kAboutCaption).c_str(),
                MB_OK);
}

void TMainForm::SetPatchGroupEnabled(bool enabled) {
  HWND group = ControlNamed("grpSpecific");
  ::EnableWindow(group, enabled);
  for (HWND child = ::GetWindow(group, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    ::EnableWindow(child, enabled);
  }
}

void TMainForm::RunHandler(std::string_view name) {
  for (const HandlerEntry& entry : kHandlers) {
    if (entry.name == name) (this->*entry.handler)();
  }
}

void TMainForm::CheckRadio(HWND chosen) {
  HWND parent = ::GetParent(chosen);
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    if (design::kControls[i].kind != design::Kind::RadioButton) continue;
    if (::GetParent(controls_[i]) != parent) continue;
    ::SendMessageW(controls_[i], BM_SETCHECK, controls_[i] == chosen ? BST_CHECKED : BST_UNCHECKED,
                   0);
  }
}

TRunState TMainForm::ReadState() const {
  TRunState state;
  state.RomName = TextOf(ControlNamed("txbRomName"));
  state.SpecificChecked = IsChecked(ControlNamed("rdbSpecific"));
  state.AllChecked = IsChecked(ControlNamed("rdbAll"));
  HWND group = ControlNamed("grpSpecific");
  for (HWND child = ::GetWindow(group, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (const design::Control* box = DesignOf(child)) {
      state.Fixes.push_back({IsChecked(child), std::string(box->hint)});
    }
  }
  return state;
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
