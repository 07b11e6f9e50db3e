// Ctrl-C, SIGTERM and SIGHUP held back while a temporary file exists: they
// stay pending and end the process, as they would have, once it is gone.
#include <signal.h>

#include "platform/platform.h"

namespace quillane {

struct DeferredInterrupts::Saved {
  sigset_t mask;
};

DeferredInterrupts::DeferredInterrupts() : saved_(std::make_unique<Saved>()) {
  sigset_t interrupts;
  ::sigemptyset(&interrupts);
  ::sigaddset(&interrupts, SIGINT);
  ::sigaddset(&interrupts, SIGTERM);
  ::sigaddset(&interrupts, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &interrupts, &saved_->mask);
}

DeferredInterrupts::~DeferredInterrupts() {
  ::sigprocmask(SIG_SETMASK, &saved_->mask, nullptr);
}

}  // namespace quillane
