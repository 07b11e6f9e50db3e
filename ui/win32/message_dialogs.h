// The patch run's dialogs as system message boxes.
#pragma once

#include "run/patch_run.h"

namespace quillane::win32 {

/// Message boxes without an owner, task-modal: the system centres them on
/// the screen and disables the program's windows while one is open.
RunDialogs& SystemMessageDialogs();

}  // namespace quillane::win32
