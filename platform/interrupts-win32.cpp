// Ctrl-C, Ctrl-Break, the closing of the console, logoff and shutdown held
// back while a temporary file exists. While any deferral lives, a console
// control handler takes every such event: Ctrl-C and Ctrl-Break are noted
// and answered as handled; for the others, after which Windows ends the
// process once the handler returns (or a few seconds have passed), the
// handler waits for the last deferral to end, within that time, and past
// it ends the program itself. When the last deferral ends after an event
// came, the program ends as Windows' own handler ends it. The handler is
// only added and removed: whether Ctrl-C is ignored, as a parent may have
// set it for this process, is never changed, and an ignored Ctrl-C never
// reaches the handler.
//
// A process has one list of console control handlers, so what the handler
// needs is kept here, once for the process.
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/interrupts.h"

namespace quillane {
namespace {

/// How long the handler holds a closing console, logoff or shutdown back:
/// inside the five seconds Windows waits for a handler before it ends the
/// process, so the process still ends as Windows would end it.
constexpr auto kHoldAtClose = std::chrono::milliseconds(4000);

/// The exit status Windows' own handler ends a process with.
constexpr UINT kInterruptedStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

/// Serialises adding and removing the handler; never taken by the handler,
/// which the system may call holding its own lock on its list of handlers,
/// the lock that adding and removing take.
std::mutex registration;
std::mutex guard;
std::condition_variable released;
int deferrals = 0;      ///< Under `guard`.
bool interrupted = false;  ///< An event came while deferred; under `guard`.

BOOL WINAPI HoldBack(DWORD event) {
  std::unique_lock<std::mutex> lock(guard);
  if (deferrals == 0) return FALSE;  // Not deferred now: as if we were not here.
  interrupted = true;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The end of the deferral ends the process (this thread goes with it);
  // past the time allowed, this thread ends it as Windows' handler would.
  released.wait_for(lock, kHoldAtClose, [] { return deferrals == 0; });
  lock.unlock();
  ::ExitProcess(kInterruptedStatus);
}

}  // namespace

bool InterruptWaiting() {
  const std::lock_guard<std::mutex> lock(guard);
  return deferrals > 0 && interrupted;
}

DeferredInterrupts::DeferredInterrupts() {
  const std::lock_guard<std::mutex> serialised(registration);
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(guard);
    first = deferrals++ == 0;
  }
  if (first) ::SetConsoleCtrlHandler(HoldBack, TRUE);
}

DeferredInterrupts::~DeferredInterrupts() {
  const std::lock_guard<std::mutex> serialised(registration);
  bool came = false;
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (--deferrals != 0) return;
    came = interrupted;
  }
  // The event that came takes effect now, as the default handler would
  // have made it take effect then. A handler still waiting for the end
  // holds the system's lock that removing the handler takes, so the
  // handler stays for the little time left.
  if (came) ::ExitProcess(kInterruptedStatus);
  ::SetConsoleCtrlHandler(HoldBack, FALSE);
}

}  // namespace quillane
