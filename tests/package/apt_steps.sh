#!/usr/bin/env bash
# Step "apt" of scripts/test-package: installed with apt-get as a user would:
# the installed quillane-cli patches an image as the built one does, the
# installed quillane comes up on Qt's offscreen platform and shows its window
# on an X display; then removed, leaving nothing of it behind.
#   tests/package/apt_steps.sh SHARED
# SHARED is the folder of what the steps share (tests/package/lib.sh).
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "== Installed with apt-get"
if dpkg-query -W -f='${db:Status-Status}' quillane 2>/dev/null | grep -qx installed; then
  echo "quillane was installed already: removing it first"
  apt-get remove --purge -y -qq quillane >/dev/null
fi
(cd "$root" && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./dist/$deb_name") >"$tmp/apt.log" 2>&1 ||
  fail "apt-get install: $(cat "$tmp/apt.log")"
dpkg -L quillane >"$tmp/installed"
[[ "$(command -v quillane-cli)" == /usr/bin/quillane-cli ]] || fail "quillane-cli is not on PATH"
[[ "$(man -w quillane-cli)" == /usr/share/man/man1/quillane-cli.1.gz ]] || fail "man finds no quillane-cli(1)"

cp "$tmp/run/original.smc" "$tmp/run/installed.smc"
out="$(cd "$tmp/run" && /usr/bin/quillane-cli --all --backup installed.smc)" ||
  fail "the installed quillane-cli failed: $out"
[[ "$out" == "installed.smc patched succesfully" ]] || fail "the installed quillane-cli said: $out"
cmp "$tmp/run/installed.smc" "$tmp/run/built.smc" || fail "the installed quillane-cli patched differently"
cmp "$tmp/run/installed.smc.BAK" "$tmp/run/original.smc" || fail "the backup is not the original"
echo "The installed quillane-cli patched the image as the built one does"
# Its SHA-1 comes from Nettle, loaded only for it.
report="$(cd "$tmp/run" && /usr/bin/quillane-cli --check installed.smc.BAK)" ||
  fail "the installed quillane-cli --check failed: $report"
# The image has a copier header (scripts/test-package): the SHA-1 is of what follows it.
sha1="$(tail -c +513 "$tmp/run/original.smc" | sha1sum | cut -c1-40)"
grep -qx "sha1: $sha1" <<<"$report" || fail "the installed quillane-cli --check did not give the SHA-1 $sha1: $report"
echo "The installed quillane-cli --check names the image's SHA-1"

# Starts the installed quillane on the Qt platform $1 and fails unless it is
# still running after $2 seconds; it is left running, its id in gui_pid
# (and ended with the step, should the step fail).
gui_pid=""
trap 'if [[ -n "$gui_pid" ]]; then kill "$gui_pid" 2>/dev/null || true; fi' EXIT
start_window() {
  (cd "$tmp/run" && exec env QT_QPA_PLATFORM="$1" /usr/bin/quillane) >"$tmp/gui.log" 2>&1 &
  gui_pid=$!
  sleep "$2"
  kill -0 "$gui_pid" 2>/dev/null || fail "the installed quillane ended at once: $(cat "$tmp/gui.log")"
}

end_window() {
  kill "$gui_pid"
  wait "$gui_pid" 2>/dev/null || true
  gui_pid=""
}

# The window has no way out but closing it: it comes up and keeps running,
# offscreen, and on an X display, where its window is seen.
start_window offscreen 3
end_window
echo "The installed quillane came up on the offscreen platform"
start_window xcb 0
timeout 30 xdotool search --sync --onlyvisible --name "^Tavrow Quillane ${version//./\\.}\$" >/dev/null ||
  fail "the installed quillane showed no window on the X display: $(cat "$tmp/gui.log")"
# Its window class is the one the desktop entry names, so the desktop puts
# the window under the entry's name and icon.
wm_class="$(sed -n 's/^StartupWMClass=//p' /usr/share/applications/quillane.desktop)"
xdotool search --onlyvisible --class "^$wm_class\$" >/dev/null ||
  fail "the installed quillane's window is not of the class $wm_class"
end_window
echo "The installed quillane showed its window on an X display"

apt-get remove --purge -y -qq quillane >"$tmp/apt.log" 2>&1 || fail "apt-get remove: $(cat "$tmp/apt.log")"
! dpkg-query -W -f='${db:Status-Status}' quillane 2>/dev/null | grep -qx installed ||
  fail "quillane is still installed"
while read -r path; do
  if [[ -d "$path" && ! -L "$path" ]]; then
    # A folder may stay only while another package holds it.
    dpkg -S "$path" >/dev/null 2>&1 || [[ "$path" == /. ]] || fail "$path was left behind"
  elif [[ -e "$path" || -L "$path" ]]; then
    fail "$path was left behind"
  fi
done <"$tmp/installed"
echo "Removed: nothing of it is left"
