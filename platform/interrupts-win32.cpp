// Ctrl-C and Ctrl-Break ignored while a temporary file exists, so that they
// can't end the program between its creation and its removal or move. A
// run holds them back for the few milliseconds a copy takes.
#include <windows.h>

#include "platform/platform.h"

namespace quillane {

struct DeferredInterrupts::Saved {};

DeferredInterrupts::DeferredInterrupts() : saved_(std::make_unique<Saved>()) {
  ::SetConsoleCtrlHandler(nullptr, TRUE);
}

DeferredInterrupts::~DeferredInterrupts() {
  ::SetConsoleCtrlHandler(nullptr, FALSE);
}

}  // namespace quillane
