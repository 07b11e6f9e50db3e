#!/usr/bin/env bash
# Step "core" of scripts/test-win32: the in-process test programs under Wine.
# On this machine CTest runs them all on the build Wine runs; in the 32-bit
# machine the core tests and the window's pass through the key table run on
# the 32-bit build. The window's other tests stay on the twin: their message
# pump takes 60 ms of quiet for "done", and under emulation Alt+F4 comes
# back later than that. The crash simulation and the torn-size sweep, which
# would take hours emulated, run on the twin too.
#   tests/win32/core_steps.sh BUILD
# BUILD is the build folder whose programs run under Wine; Wine and its
# server run, with scripts/wine-env's environment.
set -euo pipefail

# shellcheck source=tests/win32/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

# Runs the test program $1 of the build (with the GoogleTest filter $2) and
# prints its summary.
run_tests() {
  if ! (cd "$build/tests" && "$WINE" "./$1" ${2:+"--gtest_filter=$2"}) >"$tmp/tests" 2>&1 ||
    ! grep -q '^\[  PASSED  \]' "$tmp/tests" || grep -q '^\[  FAILED  \]' "$tmp/tests"; then
    fail "$1 ${2:-}: $(cat "$tmp/tests")"
  fi
  grep '^\[  PASSED  \]' "$tmp/tests" | awk -v said="$1 ${2:-}: " '{ print said $0 }'
}

if in_vm; then
  echo "-- The in-process tests on the 32-bit build"
  run_tests quillane_tests.exe '-RunKinds/CrashSafetyTest.*:ModesAndImages/TornSizeTest.*'
  run_tests quillane_window_tests.exe WindowTest.KeysMoveTheFocusAsTheTableSays
else
  echo "-- Core tests under Wine, on the $QUILLANE_WINE_ARCH build"
  (cd "$win32_tests/../.." && ctest --preset "$QUILLANE_WINE_ARCH")
fi
