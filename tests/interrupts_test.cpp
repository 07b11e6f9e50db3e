// Interrupts held back while a temporary file exists, then let through.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/interrupts.h"

namespace quillane {
namespace {

volatile sig_atomic_t caught = 0;

// Stores the number and nothing else: a handler may safely write a `volatile sig_atomic_t`.
void Catch(int signal) {
  caught = signal;
}

TEST(DeferredInterruptsTest, AnInterruptWaitsUntilTheDeferralEndsThenArrives) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    caught = 0;
    struct sigaction action {}, saved {};
    action.sa_handler = Catch;
    // Installed before the raise, since the default action of these signals would end the test
    // process.
    ASSERT_EQ(::sigaction(signal, &action, &saved), 0);
    {
      DeferredInterrupts deferred;
      ::raise(signal);
      EXPECT_EQ(caught, 0) << "arrived while deferred: " << signal;
    }
    // The deferral's destructor has run, and the pending signal must already be delivered.
    EXPECT_EQ(caught, signal);
    ::sigaction(signal, &saved, nullptr);
  }
}

}  // namespace
}  // namespace quillane
