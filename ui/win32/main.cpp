// Quillane.exe: start-up and the message loop of the main window.
#include <windows.h>
// After windows.h, which it builds on.
#include <commctrl.h>

#include "platform/unicode-win32.h"
#include "ui/win32/application.h"
#include "ui/win32/dpi.h"
#include "ui/win32/main_form.h"
#include "ui/window_design.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  // Drawn sharp at the monitor's scaling, before any window is made.
  quillane::win32::BecomeDpiAware();
  // The controls take the system's visual style (Common Controls 6, which
  // the manifest asks for).
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  try {
    quillane::win32::TApplication Application(instance, quillane::design::kAppTitle);
    quillane::win32::TMainForm MainForm(instance, Application.Handle());
    Application.Show(MainForm.Handle());
    MainForm.Show(showCommand);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (MainForm.HandleDialogKey(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  } catch (const std::exception& error) {
    ::MessageBoxW(nullptr, quillane::win32::Widen(error.what()).c_str(), L"Error",
                  MB_OK | MB_ICONERROR);
  }
  return 0;  // Closing the window is the only way out, and it ends well.
}
