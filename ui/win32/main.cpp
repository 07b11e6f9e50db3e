// Quillane.exe: start-up.
#include <windows.h>

#include "ui/win32/program.h"

// Sets up the process, then runs the window, since DPI awareness must come first.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  quillane::win32::SetUpProcess();
  return quillane::win32::RunProgram(instance, showCommand);
}
