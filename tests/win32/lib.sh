# shellcheck shell=bash disable=SC2154,SC2034 # root, build, tmp, gui_pid: the script's; window: its steps'
# Sourced by scripts/test-win32: what its steps share to drive the Windows
# programs under Wine as a person would. Uses root, work, tmp, build and
# gui_pid, which the script sets; start_quillane sets window.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

in_vm() { [[ -n "${QUILLANE_VM_INPUT:-}" ]]; }
use_vm() { [[ "$QUILLANE_WINE_ARCH" == win64 && "${QUILLANE_WIN32_VM:-1}" != 0 ]]; }

# How many times longer than on this machine the steps wait for a window:
# the 32-bit machine emulates its processor, and a busy host slows it more.
if in_vm; then export QUILLANE_STEP_PATIENCE="${QUILLANE_STEP_PATIENCE:-5}"; fi
patience="${QUILLANE_STEP_PATIENCE:-1}"

# Says which windows are shown and whether Quillane.exe still runs, for a
# step that failed waiting.
show_windows() {
  local id
  echo "Windows shown:"
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    echo "  '$(xdotool getwindowname "$id" 2>/dev/null)'"
  done
  if [[ -n "$gui_pid" ]]; then
    if kill -0 "$gui_pid" 2>/dev/null; then echo "Quillane.exe is running"; else echo "Quillane.exe has ended"; fi
  fi
  if [[ -s "$tmp/gui.log" ]]; then
    echo "Quillane.exe wrote:"
    tail -n 20 "$tmp/gui.log"
  fi
}

# Prints the id of the visible window whose title matches the pattern,
# waiting at most $2 seconds (60 by default) times the patience for it.
wait_for_window() {
  local id seconds=$((${2:-60} * patience))
  id="$(timeout "$seconds" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1)" || true
  if [[ -z "$id" ]]; then
    show_windows >&2
    fail "no window titled '$1' within $seconds s"
  fi
  echo "$id"
}

wait_until_gone() {
  local _
  for _ in $(seq $((100 * patience))); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  show_windows >&2
  fail "the window titled '$1' stayed open"
}

# Starts Quillane.exe in the folder $1, what it writes going to the file $2
# ($tmp/gui.log by default), and sets gui_pid and, once it shows, window.
start_quillane() {
  local started=$SECONDS
  (cd "$1" && exec "$WINE" "$build/ui/win32/Quillane.exe" 2>"${2:-$tmp/gui.log}") &
  gui_pid=$!
  window="$(wait_for_window "^Tavrow Quillane $(<"$build/version.txt")\$")"
  if in_vm; then echo "(the window showed after $((SECONDS - started)) s)"; fi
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
