#include "ui/win32/program.h"

#include <commctrl.h>

#include <exception>

#include "platform/library_search-win32.h"
#include "platform/unicode-win32.h"
#include "ui/win32/application.h"
#include "ui/win32/dpi.h"
#include "ui/win32/main_form.h"
#include "ui/window_design.h"

namespace quillane::win32 {
namespace {

/// Takes out of the thread's queue a quit that a window closed on the way
/// out left there; a message box shown after it would end at once.
void DropQueuedQuit() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
}

}  // namespace

void SetUpProcess() {
  // Before anything loads a DLL by name.
  LoadLibrariesFromSystemOnly();
  // Drawn sharp at the monitor's scaling, before any window is made.
  BecomeDpiAware();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
}

int RunProgram(HINSTANCE instance, int showCommand) {
  try {
    TApplication Application(instance, design::kAppTitle);
    TMainForm MainForm(instance, Application.Handle());
    Application.Show(MainForm.Handle());
    MainForm.Show(showCommand);
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (MainForm.HandleDialogKey(message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  } catch (const std::exception& error) {
    // A main window that failed in the making was destroyed, which posts
    // the quit that ends the program.
    DropQueuedQuit();
    ::MessageBoxW(nullptr, Widen(error.what()).c_str(),
                  Widen(design::kMessages.errorCaption).c_str(), MB_OK | MB_ICONERROR);
  }
  return 0;  // Closing the window is the only way out, and it ends well.
}

}  // namespace quillane::win32
