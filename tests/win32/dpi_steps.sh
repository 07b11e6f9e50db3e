#!/usr/bin/env bash
# Step "dpi" of scripts/test-win32: the window at 96, 144 and 192 pixels per
# inch (100 %, 150 % and 200 %), set as Windows' display settings set it
# (LogPixels).
# At each, the in-process window tests of scaling and captions (the font
# must be drawn within a pixel of the height asked for and of the design's
# 11 pixels scaled), then the real
# Quillane.exe: where it stands and how big it is, and a screenshot,
# kept as quillane-windows-<ppi>ppi.png in the build folder's wine-tests/.
#   tests/win32/dpi_steps.sh BUILD WORK
# BUILD is the build folder whose programs run under Wine, WORK the folder
# of the test image original.smc and expected.smc, what patching it with all
# fixes gives (scripts/test-win32 makes both); Wine, its server and the X
# display run, with scripts/wine-env's environment.
set -euo pipefail

# shellcheck source=tests/win32/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

# $1 scaled from 96 to $2 pixels per inch, rounded as the program rounds.
scaled() {
  echo $((($1 * $2 + 48) / 96))
}

# True when $1 is within 2 pixels and a hundredth of $2.
about() {
  local difference=$(($1 - $2))
  ((difference < 0)) && difference=$((-difference))
  ((difference <= 2 + $2 / 100))
}

for dpi in 96 144 192; do
  echo "-- The window at $dpi pixels per inch"
  wine_set_dpi "$dpi"
  (cd "$build/tests" &&
    QUILLANE_EXPECTED_DPI="$dpi" "$WINE" ./quillane_window_tests.exe \
      --gtest_filter='ScaledWindowTest.*:*CaptionFits*') >"$tmp/dpi" 2>&1 ||
    { wine_set_dpi 96; fail "window tests at $dpi ppi: $(cat "$tmp/dpi")"; }
  grep -E "pixels per inch|Outer size|font:" "$tmp/dpi" || true
  # The font as drawn, not only as asked for: a face made of bitmaps comes
  # in a few sizes, and one too small for the scaling must give way.
  font_line="$(grep -m1 "The window's font:" "$tmp/dpi")" || { wine_set_dpi 96; fail "no font line at $dpi ppi"; }
  [[ "$font_line" =~ ,\ ([0-9]+)\ pixels\ at\ $dpi\ ppi,\ drawn\ ([0-9]+)\ high ]] ||
    { wine_set_dpi 96; fail "unreadable font line at $dpi ppi: $font_line"; }
  asked="${BASH_REMATCH[1]}" drawn="${BASH_REMATCH[2]}" designed="$(scaled 11 "$dpi")"
  ((drawn >= asked - 1 && drawn >= designed - 1)) || {
    wine_set_dpi 96
    fail "the font is drawn $drawn pixels high at $dpi ppi, asked for $asked, designed $designed"
  }

  start_quillane "$work/gui"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  want_x="$(scaled 445 "$dpi")" want_y="$(scaled 182 "$dpi")"
  want_width="$(scaled 286 "$dpi")" want_height="$(scaled 464 "$dpi")"
  echo "Quillane.exe at $X,$Y ${WIDTH}x$HEIGHT; the design scaled: $want_x,$want_y ${want_width}x$want_height"
  [[ "$X,$Y" == "$want_x,$want_y" ]] || { wine_set_dpi 96; fail "window at $X,$Y at $dpi ppi"; }
  # About the design's outer size: the frame is the system's own at this DPI.
  { about "$WIDTH" "$want_width" && about "$HEIGHT" "$want_height"; } ||
    { wine_set_dpi 96; fail "window of ${WIDTH}x$HEIGHT at $dpi ppi"; }
  sleep 1 # let it paint before the picture
  import -window "$window" "$work/quillane-windows-${dpi}ppi.png"
  close_quillane
done
wine_set_dpi 96
echo "The window scaled at 96, 144 and 192 ppi; screenshots in $work"
