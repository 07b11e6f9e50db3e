#include "ui/win32/application.h"

#include "platform/error.h"
#include "platform/unicode-win32.h"

namespace quillane::win32 {
namespace {

constexpr wchar_t kClassName[] = L"TApplication";
// No minimize box: the main window has none either.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

/// Where the window stands: above and left of every screen.
POINT OutsideTheScreens() {
  return {::GetSystemMetrics(SM_XVIRTUALSCREEN) - 100, ::GetSystemMetrics(SM_YVIRTUALSCREEN) - 100};
}

HWND MainWindowOf(HWND window) {
  return reinterpret_cast<HWND>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

/// Finds the first (frontmost) shown and enabled top-level window of the
/// thread other than the one `search` starts from.
struct FrontWindowSearch {
  HWND skip;
  HWND found = nullptr;
  static BOOL CALLBACK Visit(HWND window, LPARAM self) {
    auto* search = reinterpret_cast<FrontWindowSearch*>(self);
    if (window == search->skip || !::IsWindowVisible(window) || !::IsWindowEnabled(window)) {
      return TRUE;
    }
    search->found = window;
    return FALSE;
  }
};

/// The window a click on the taskbar button brings forward: the main
/// window, or, while it is disabled by a message or a dialog in front of
/// it, that message or dialog.
HWND WindowToActivate(HWND application, HWND mainWindow) {
  if (::IsWindowEnabled(mainWindow)) return mainWindow;
  FrontWindowSearch search{application};
  ::EnumThreadWindows(::GetWindowThreadProcessId(application, nullptr), &FrontWindowSearch::Visit,
                      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

TApplication::TApplication(HINSTANCE instance, std::string_view title) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TApplication::WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = ::LoadIconW(instance, L"MAINICON");  // The taskbar button's picture.
  windowClass.lpszClassName = kClassName;
  if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw Exception("Cannot register the application window: " + ErrorText(::GetLastError()));
  }
  const POINT place = OutsideTheScreens();
  window_ = ::CreateWindowExW(0, kClassName, Widen(title).c_str(), kWindowStyle, place.x, place.y,
                              0, 0, nullptr, nullptr, instance, nullptr);
  if (!window_) {
    throw Exception("Cannot create the application window: " + ErrorText(::GetLastError()));
  }
}

TApplication::~TApplication() {
  ::DestroyWindow(window_);
}

void TApplication::Show(HWND mainWindow) {
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(mainWindow));
  ::ShowWindow(window_, SW_SHOWNOACTIVATE);
}

LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND mainWindow = MainWindowOf(window);
  if (mainWindow && ::IsWindow(mainWindow)) {
    switch (message) {
      case WM_ACTIVATE:
        // A click on the taskbar button activates the main window, or the
        // message shown in front of it, instead.
        if (LOWORD(wParam) != WA_INACTIVE) {
          if (HWND target = WindowToActivate(window, mainWindow)) ::SetActiveWindow(target);
        }
        return 0;
      case WM_CLOSE:
        // "Close window" on the taskbar closes the main window, which ends the program.
        ::PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        return 0;
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace quillane::win32
