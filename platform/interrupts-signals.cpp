// Ctrl-C, SIGTERM and SIGHUP held back while a temporary file exists, in
// every thread of the process: a signal mask would hold them back only in
// the thread that set it, and a toolkit's own threads would still take them
// and end the process. Instead, while any deferral lives, a handler of the
// whole process notes each of them; when the last deferral goes, the
// handlers the process had before come back and every noted signal is
// raised again, so it does then what it would have done at once. A signal
// the process was started with set to be ignored is left ignored.
//
// Signal dispositions belong to the process, so what they need is kept
// here, once for the process.
#include <signal.h>

#include <array>
#include <atomic>
#include <mutex>

#include "platform/interrupts.h"

namespace quillane {
namespace {

constexpr std::array<int, 3> kInterrupts = {SIGINT, SIGTERM, SIGHUP};

/// The signals noted while deferred, as bits (1 << signal).
std::atomic<unsigned> noted{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "noted from a signal handler");

/// Deferrals alive, and the dispositions they replaced, under `guard`.
std::mutex guard;
int deferrals = 0;
struct Replaced {
  struct sigaction action {};
  bool held = false;  ///< Ours replaced it; false for one left ignored.
};
std::array<Replaced, kInterrupts.size()> replaced;

void Note(int signal) {
  noted.fetch_or(1u << signal);
}

void HoldAll() {
  struct sigaction note {};
  note.sa_handler = Note;
  ::sigemptyset(&note.sa_mask);
  for (int signal : kInterrupts) ::sigaddset(&note.sa_mask, signal);
  note.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kInterrupts.size(); ++i) {
    Replaced& r = replaced[i];
    r.held = false;
    if (::sigaction(kInterrupts[i], nullptr, &r.action) != 0) continue;
    if (!(r.action.sa_flags & SA_SIGINFO) && r.action.sa_handler == SIG_IGN) continue;
    r.held = ::sigaction(kInterrupts[i], &note, nullptr) == 0;
  }
}

/// Gives back the dispositions replaced; returns the signals noted meanwhile.
unsigned ReleaseAll() {
  for (std::size_t i = 0; i < kInterrupts.size(); ++i) {
    if (replaced[i].held) ::sigaction(kInterrupts[i], &replaced[i].action, nullptr);
  }
  // Once the handlers are back, nothing more is noted.
  return noted.exchange(0);
}

}  // namespace

bool InterruptWaiting() {
  return noted.load() != 0;
}

DeferredInterrupts::DeferredInterrupts() {
  const std::lock_guard<std::mutex> lock(guard);
  if (deferrals++ == 0) HoldAll();
}

DeferredInterrupts::~DeferredInterrupts() {
  unsigned came = 0;
  {
    const std::lock_guard<std::mutex> lock(guard);
    if (--deferrals == 0) came = ReleaseAll();
  }
  // Each signal that came while deferred, once, in this thread.
  for (int signal : kInterrupts) {
    if (came & (1u << signal)) ::raise(signal);
  }
}

}  // namespace quillane
