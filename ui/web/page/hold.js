// One thing at a time. A run (from "Patch!" to its last message), a file
// being taken (from "Find ROM..." or a drop to its report) and any message
// open hold the page; whatever else arrives meanwhile (a drop, a pick,
// another "Patch!") is ignored, so a run keeps the file it started with.

/// The hold of the page whose window is `frame`, which carries
/// `aria-busy` while a task holds it (also what the tests wait for).
export function createHold(frame) {
  let busy = false;      // A run, or a file being taken, is under way.
  let messagesOpen = 0;  // Messages showing or waiting to show.
  return {
    /// Nothing holds the page.
    get free() { return !busy && messagesOpen === 0; },
    /// Runs `task` alone, or not at all when the page is held: decided at
    /// once, in the event that asks.
    async alone(task) {
      if (busy || messagesOpen > 0) return;
      busy = true;
      frame.setAttribute('aria-busy', 'true');
      try {
        await task();
      } finally {
        busy = false;
        frame.removeAttribute('aria-busy');
      }
    },
    messageOpened() { ++messagesOpen; },
    messageClosed() { --messagesOpen; },
  };
}
