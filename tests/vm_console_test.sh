#!/usr/bin/env bash
# The x86-64 machine's console read line by line (scripts/vm-x86_64/machine)
# as its scripts read it, with short timeouts, while a writer sends lines
# in pieces with pauses between them, as an emulated serial port does:
#   tests/vm_console_test.sh MACHINE-SCRIPT
set -euo pipefail

# shellcheck source=scripts/vm-x86_64/machine
source "$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Reads the FIFO with a timeout of 0.1 s until its end, while WRITER runs,
# and prints every whole line read, then "end: <rest>", then whether a read
# timed out ("timeouts: 1"; every writer below pauses longer than that).
read_all() {
  local writer="$1" status timeouts=0
  rm -f "$work/fifo"
  mkfifo "$work/fifo"
  bash -c "$writer" >"$work/fifo" &
  exec 3<"$work/fifo"
  machine_pending=""
  while :; do
    status=0
    machine_read_line 3 0.1 || status=$?
    case "$status" in
      0) echo "line: $machine_line" ;;
      2) timeouts=$((timeouts + 1)) ;;
      *) echo "end: $machine_line"; break ;;
    esac
  done
  exec 3<&-
  wait
  echo "timeouts: $((timeouts > 0 ? 1 : 0))"
}

# writer | what is read
cases=(
  "printf 'quillane-power: wai'; sleep 0.35; printf 'ting\\n'"
  $'line: quillane-power: waiting\nend: \ntimeouts: 1'
  "printf 'a'; sleep 0.25; printf 'b'; sleep 0.25; printf 'c\\nd\\n'"
  $'line: abc\nline: d\nend: \ntimeouts: 1'
  "printf 'one\\ntwo\\nthr'; sleep 0.25; printf 'ee'"
  $'line: one\nline: two\nend: three\ntimeouts: 1'
  "sleep 0.25; printf '[    0.1] quillane-power: ready\\n'"
  $'line: [    0.1] quillane-power: ready\nend: \ntimeouts: 1'
)
status=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  got="$(read_all "${cases[i]}")"
  if [[ "$got" != "${cases[i + 1]}" ]]; then
    printf 'FAIL: writer: %s\nread:\n%s\nexpected:\n%s\n' "${cases[i]}" "$got" "${cases[i + 1]}" >&2
    status=1
  fi
done
((status == 0)) || exit 1
echo "the console's lines were read whole in $((${#cases[@]} / 2)) cases"
