// Quillane.exe from start to end: the main window and its message loop.
#pragma once

#include <windows.h>

namespace quillane::win32 {

/// Readies the process for its windows: DLLs loaded from the system's
/// folder only (see platform/library_search-win32.h), DPI aware (see
/// ui/win32/dpi.h) and with the system's visual style for its controls
/// (Common Controls 6, which the manifest asks for). Called once, first
/// thing.
void SetUpProcess();

/// Makes the application window and the main window, shows them with
/// `showCommand` and runs the message loop until the main window closes.
/// An error on the way, the window's creation included, is shown in an
/// "Error" box that stays until the user closes it. Gives 0.
int RunProgram(HINSTANCE instance, int showCommand);

}  // namespace quillane::win32
