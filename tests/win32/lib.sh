# shellcheck shell=bash
# What the Windows steps share to drive the Windows programs under Wine as a
# person would. Each step (tests/win32/*_steps.sh) is a program that
# scripts/test-win32 runs once Wine, its server and the X display run (their
# environment is scripts/wine-env's); it sources this file and calls
# step_begin with its arguments. scripts/test-win32 sources it for in_vm and
# use_vm. Sourcing it sources scripts/wine-env and scripts/lib/steps.sh (fail).
# The environment it reads: QUILLANE_VM_INPUT, set inside the 32-bit machine;
# QUILLANE_STEP_PATIENCE, how many times longer than on this machine the
# waits for a window last.

win32_tests="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/lib/steps.sh
source "$win32_tests/../../scripts/lib/steps.sh"
# shellcheck source=scripts/wine-env
source "$win32_tests/../../scripts/wine-env"

in_vm() { [[ -n "${QUILLANE_VM_INPUT:-}" ]]; }
use_vm() { [[ "$QUILLANE_WINE_ARCH" == win64 && "${QUILLANE_WIN32_VM:-1}" != 0 ]]; }

# How many times longer than on this machine the steps wait for a window:
# the 32-bit machine emulates its processor, and a busy host slows it more.
if in_vm; then export QUILLANE_STEP_PATIENCE="${QUILLANE_STEP_PATIENCE:-5}"; fi
patience="${QUILLANE_STEP_PATIENCE:-1}"

build=""   # the build folder whose programs run under Wine
work=""    # the folder of the images: original.smc, expected.smc
tmp=""     # the step's own temporary folder
gui_pid="" # the Quillane.exe that start_quillane started
window=""  # its window

# step_begin BUILD [WORK]: sets build and work from the step's arguments and
# makes tmp. When the step ends, the Quillane.exe it left running is ended
# and tmp removed, with a read-only image a failed step left in it.
step_begin() {
  (($# == 1 || $# == 2)) || fail "usage: $(basename "$0") BUILD [WORK]"
  build="$1"
  work="${2:-}"
  [[ -z "$work" || -d "$work" ]] || fail "no folder $work"
  tmp="$(mktemp -d)"
  trap step_end EXIT
}

step_end() {
  if [[ -n "$gui_pid" ]]; then kill "$gui_pid" 2>/dev/null || true; fi
  chattr -R -i "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}

# Seconds since this machine started, whole: the clock the waits count on
# (monotonic, unlike the time of day).
clock() {
  local up
  read -r up _ </proc/uptime
  echo "${up%%.*}"
}

# A picture of the whole X screen, kept as NAME.png in the build folder's
# wine-tests/ (as NAME.xwd where ImageMagick is missing); prints its path.
save_screen() { # NAME
  local screen="${QUILLANE_X_SCREEN:-}" kept="$build/wine-tests/$1"
  [[ -n "$screen" && -f "$screen" ]] || return 1
  mkdir -p "$build/wine-tests"
  if command -v convert >/dev/null && convert "xwd:$screen" "$kept.png" 2>/dev/null; then
    echo "$kept.png"
  else
    cp "$screen" "$kept.xwd" && echo "$kept.xwd"
  fi
}

# Says what the machine shows, for a step that failed waiting for the window
# titled $1: every window and whether it is shown, whether Quillane.exe still
# runs and what it wrote, Wine's processes, whether the X display answers
# (and what xdotool said), and a picture of the screen.
show_windows() { # TITLE
  local id name shown process program picture
  shown=" $(xdotool search --onlyvisible --name . 2>/dev/null | tr '\n' ' ') "
  echo "Windows shown:"
  for id in $(xdotool search --name . 2>/dev/null); do
    name="$(xdotool getwindowname "$id" 2>/dev/null)" || continue
    if [[ "$shown" == *" $id "* ]]; then echo "  '$name'"; else echo "  ('$name', not shown)"; fi
  done
  if [[ -n "$gui_pid" ]]; then
    if kill -0 "$gui_pid" 2>/dev/null; then echo "Quillane.exe is running"; else echo "Quillane.exe has ended"; fi
  fi
  if [[ -s "$tmp/gui.log" ]]; then
    echo "Quillane.exe and Wine wrote:"
    tail -n 20 "$tmp/gui.log"
  fi
  echo "Wine's processes:"
  for process in /proc/[0-9]*; do
    { IFS= read -r -d '' program <"$process/cmdline"; } 2>/dev/null || continue
    if [[ "${program,,}" == *wine* || "${program,,}" == *.exe ]]; then
      echo "  ${process#/proc/} $(tr '\0' ' ' <"$process/cmdline" 2>/dev/null)"
    fi
  done
  if xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "The X display ${DISPLAY:-} answers, $(xdotool getdisplaygeometry) pixels"
  else
    echo "The X display ${DISPLAY:-(none)} does not answer"
  fi
  if [[ -s "$tmp/xdotool.err" ]]; then
    echo "xdotool said, while it searched:"
    sort "$tmp/xdotool.err" | uniq -c | sort -rn | head -n 10
  fi
  if picture="$(save_screen "failed-${1//[^A-Za-z0-9]/_}")"; then echo "The screen: $picture"; fi
}

# Prints the id of the visible window whose title matches the pattern,
# waiting at most $2 seconds (60 by default) times the patience for it, by
# this machine's clock. The search is tried again every half second:
# xdotool's own --sync gives up, and with it the wait, when a window goes
# away while it looks at it (X's BadWindow), as Wine's do while it starts.
wait_for_window() {
  local id seconds=$((${2:-60} * patience)) started waited searches=0
  started="$(clock)"
  while :; do
    searches=$((searches + 1))
    id="$(xdotool search --onlyvisible --name "$1" 2>>"$tmp/xdotool.err" | head -n1)" || true
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    waited=$(($(clock) - started))
    ((waited < seconds)) || break
    sleep 0.5
  done
  show_windows "$1" >&2
  fail "no window titled '$1' within $seconds s ($searches searches in $waited s)"
}

# Waits at most 20 seconds times the patience for the window titled $1 to
# close.
wait_until_gone() {
  local started
  started="$(clock)"
  while (($(clock) - started < 20 * patience)); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  show_windows "$1" >&2
  fail "the window titled '$1' stayed open"
}

# Starts Quillane.exe in the folder $1, what it and Wine's errors write going
# to the file $2 ($tmp/gui.log by default), and sets gui_pid and, once it
# shows, window.
start_quillane() {
  local started=$SECONDS debug="$WINEDEBUG"
  [[ "$debug" != -all ]] || debug=-all,err+all
  (cd "$1" && WINEDEBUG="$debug" exec "$WINE" "$build/ui/win32/Quillane.exe" 2>"${2:-$tmp/gui.log}") &
  gui_pid=$!
  window="$(wait_for_window "^Tavrow Quillane $(<"$build/version.txt")\$")"
  if in_vm; then echo "(the window showed after $((SECONDS - started)) s)"; fi
}

# Closes Quillane.exe's window with Alt+F4; fails unless the program then
# ends with status 0.
close_quillane() {
  wine_close_quillane "$window" "$gui_pid" || fail "closing the window"
  gui_pid=""
}

# After "Patch!": answers the backup question with Alt+$1 (y or n) and
# closes the message that tells how the run went.
answer_and_close() {
  wait_for_window '^Confirm$' 30 >/dev/null
  xdotool key "alt+$1"
  local title
  title="^Quillane $(<"$build/version.txt")\$"
  wait_for_window "$title" 120 >/dev/null
  xdotool key Return
  wait_until_gone "$title"
}
