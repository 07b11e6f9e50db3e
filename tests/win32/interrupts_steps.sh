#!/usr/bin/env bash
# Step "interrupts" of scripts/test-win32: console interrupts held back while
# a copy exists, in a pseudo-terminal (script, from util-linux), where Wine
# gives the program a console on the terminal (as a Windows program started
# from a Unix terminal has), which the CTest run of step "core" has not.
#   1. quillane_tests.exe's Win32Interrupts tests, none of them skipped:
#      Ctrl-C sent through the console; Ctrl-Break, the closing of the
#      console, logoff and shutdown delivered to the handlers (Wine's console
#      sends only Ctrl-C, and no program can close a console with a close
#      event under Wine)
#   2. Ctrl-C typed into the terminal: without a deferral the child ends at
#      once; with one it lives on while deferred, then ends with
#      STATUS_CONTROL_C_EXIT (58, its low byte, as Wine's exit status)
#      without going on
#   tests/win32/interrupts_steps.sh BUILD
# BUILD is the build folder whose programs run under Wine; Wine and its
# server run, with scripts/wine-env's environment.
set -euo pipefail

# shellcheck source=tests/win32/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "-- Console interrupts in a terminal, on the $QUILLANE_WINE_ARCH build"

# Runs the command $1 in a pseudo-terminal whose keys come from the file $2,
# in the build's tests folder, with SIGINT as a terminal's program has it
# (not ignored, as a command started in the background would have it); gives
# its exit status. A typed Ctrl-C signals the terminal's whole foreground
# group, so the shell that script starts there execs the program: a shell
# left waiting for it would die of the key (dash does; bash waits), whatever
# the program does.
in_terminal() {
  local command
  command="cd $(printf %q "$build/tests") && exec $1"
  env --default-signal=INT SHELL=/bin/sh script -qfec "$command" /dev/null <"$2" \
    >>"$tmp/terminal" 2>&1
}

# 1. A run that ends with no verdict at all, neither PASSED nor FAILED
# (seen once in a run of the whole suite: the test program itself gone as
# its Ctrl-C test sent the event), is shown and run once more; a verdict is
# never run again.
interrupt_tests() {
  : >"$tmp/terminal"
  in_terminal "$(printf %q "$WINE") ./quillane_tests.exe --gtest_filter='Win32Interrupts.*' \
    >$(printf %q "$tmp/interrupts") 2>&1" /dev/null || true
  grep -q '^\[  \(PASSED\|FAILED\)  \]' "$tmp/interrupts"
}
if ! interrupt_tests; then
  echo "interrupts: the tests ended with no verdict; once more. They printed:"
  tail -n 15 "$tmp/interrupts"
  echo "and the terminal:"
  tail -n 15 "$tmp/terminal"
  interrupt_tests || true
fi
if ! grep -q '^\[  PASSED  \]' "$tmp/interrupts" || grep -q '^\[  FAILED  \]' "$tmp/interrupts"; then
  fail "the interrupt tests: $(cat "$tmp/interrupts")"$'\n'"the terminal: $(cat "$tmp/terminal")"
fi
if grep -q '^\[  SKIPPED \]' "$tmp/interrupts"; then
  fail "interrupt tests skipped in a terminal: $(grep '^\[  SKIPPED \]' "$tmp/interrupts")"
fi
grep '^\[  PASSED  \]' "$tmp/interrupts" | tail -n 1 | awk '{ print "interrupts: " $0 }'

# 2. The child of those tests, run alone: it makes "child.ready", waits for
# "child.sent", holds its deferral (if any) 500 ms, makes "child.held", ends
# the deferral and makes "child.after".
typed="$tmp/typed"
for deferred in 0 1; do
  rm -rf "$typed"
  mkdir "$typed"
  mkfifo "$typed/keys"
  marker="$("$WINE" winepath -w "$typed/child" 2>/dev/null | tr -d '\r')"
  QUILLANE_INTERRUPT_CHILD="$marker" QUILLANE_INTERRUPT_DEFERRED="$deferred" \
    in_terminal "$(printf %q "$WINE") ./quillane_tests.exe \
      --gtest_filter=Win32InterruptChild.HoldsADeferralWhileTheInterruptComes >/dev/null 2>&1" \
    "$typed/keys" &
  child=$!
  exec 3>"$typed/keys"
  for _ in $(seq 300); do
    [[ -e "$typed/child.ready" ]] && break
    sleep 0.1
  done
  [[ -e "$typed/child.ready" ]] || fail "the child of the typed Ctrl-C did not start"
  printf '\003' >&3 # Ctrl-C
  touch "$typed/child.sent"
  status=0
  wait "$child" || status=$?
  exec 3>&-
  if ((deferred)); then
    [[ -e "$typed/child.held" ]] || fail "a typed Ctrl-C ended the program while deferred"
    [[ ! -e "$typed/child.after" ]] || fail "the program went on after a typed Ctrl-C was deferred"
    [[ "$status" == 58 ]] || fail "a typed Ctrl-C deferred ended the program with status $status"
  else
    [[ ! -e "$typed/child.held" ]] || fail "a typed Ctrl-C did not end the program"
  fi
done
echo "interrupts: a typed Ctrl-C ends the program at once, or when its deferral ends"
