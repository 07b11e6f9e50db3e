// Interrupts held back while a temporary file exists.
#pragma once

namespace quillane {

/// While one lives, in any thread, Ctrl-C, SIGTERM and SIGHUP (on Windows
/// Ctrl-C, Ctrl-Break and the closing of the console, logoff and shutdown)
/// wait: they take effect when the last one goes, so a temporary file is
/// never left behind by them. An interrupt the program was started with
/// set to be ignored stays ignored.
class DeferredInterrupts {
 public:
  DeferredInterrupts();
  ~DeferredInterrupts();
  DeferredInterrupts(const DeferredInterrupts&) = delete;
  DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;
};

/// True when an interrupt came while deferred and waits to take effect:
/// work that can be given up may then stop, so that it ends sooner and
/// leaves things as they were.
bool InterruptWaiting();

}  // namespace quillane
