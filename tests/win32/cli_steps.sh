#!/usr/bin/env bash
# quillane-cli.exe --check and --output under Wine, as a script would use
# them, on the stand-in image written by make_image.exe; then its command
# line, write errors and the note before an unknown image, as on Linux. Called by
# scripts/test-win32 once Wine runs (scripts/wine-env sets WINE):
#   tests/win32/cli_steps.sh BUILD
# BUILD is the build folder whose programs run under Wine.
set -euo pipefail

build="$1"
cli="$build/quillane-cli.exe"
make_image="$build/tools/make_image.exe"
work="$build/wine-tests/check"

# shellcheck source=scripts/lib/steps.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/steps.sh"

# Runs quillane-cli.exe in the work folder; its output without CR.
cli() {
  (cd "$work" && "$WINE" "$cli" "$@") 2>"$work/.err" | tr -d '\r'
}

# The report --check must print, computed apart from the program: SHA-1 with
# sha1sum, CRC-32 from gzip's trailer.
expected_report() { # FILE-NAME LAYOUT DESCRIPTION STATUS
  local file="$work/$1" skip=513
  [[ "$2" == "copier header" ]] || skip=1
  local sha1 crc
  sha1="$(tail -c +"$skip" "$file" | sha1sum | cut -c1-40)"
  crc="$(tail -c +"$skip" "$file" | gzip -c | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ' | tr a-f A-F)"
  printf 'file: %s\nsize: %s bytes\nformat: ROM image\nlayout: %s\ncrc32: %s\nsha1: %s\nimage: %s\n' \
    "$1" "$(stat -c %s "$file")" "$2" "$crc" "$sha1" "$3"
  local key
  for key in main all cayenne equip evade ripple vanish; do printf '%s: %s\n' "$key" "$4"; done
}

# Where the host left the native quillane-cli's reports of the same images
# (the steps running in the 32-bit x86 machine), the report must equal the
# Linux build's too.
same_as_linux() { # FILE-NAME REPORT
  local linux="${QUILLANE_LINUX_REPORTS:-}/$1"
  [[ -n "${QUILLANE_LINUX_REPORTS:-}" ]] || return 0
  [[ "$2" == "$(cat "$linux")" ]] || fail "--check of $1 is not the Linux build's: $(diff <(echo "$2") "$linux")"
  echo "--check of $1 gives the Linux build's report"
}

rm -rf "$work"
mkdir -p "$work"

echo "-- quillane-cli.exe --check on the stand-in image"
(cd "$work" && "$WINE" "$make_image" ff6.smc)
cp "$work/ff6.smc" "$work/../stand-in.smc"
touch -d '2001-02-03 04:05:06' "$work/ff6.smc"
report="$(cli --check)" || fail "--check failed: $(cat "$work/.err")"
[[ "$report" == "$(expected_report ff6.smc 'copier header' \
  'Quillane stand-in image, with copier header' 'not applied')" ]] ||
  fail "--check reported: $report"
same_as_linux ff6.smc "$report"
cmp "$work/ff6.smc" "$work/../stand-in.smc" || fail "--check changed the image"
[[ "$(stat -c %Y "$work/ff6.smc")" == "$(date -d '2001-02-03 04:05:06' +%s)" ]] ||
  fail "--check changed the image's modification time"
# shellcheck disable=SC2012 # the names are the step's own
[[ "$(ls -A "$work" | tr '\n' ' ')" == ".err ff6.smc " ]] || fail "--check left: $(ls -A "$work")"

echo "-- quillane-cli.exe --output, then --check of both files"
out="$(cli --all --output patched.smc)" || fail "--output failed: $(cat "$work/.err")"
[[ "$out" == "patched.smc patched succesfully" ]] || fail "--output said: $out"
cmp "$work/ff6.smc" "$work/../stand-in.smc" || fail "--output changed ROM"
cli --all --no-backup ff6.smc >/dev/null || fail "patching in place failed"
cmp "$work/ff6.smc" "$work/patched.smc" || fail "--output differs from patching in place"
report="$(cli --check patched.smc)"
[[ "$report" == "$(expected_report patched.smc 'copier header' \
  'Quillane stand-in image, all fixes applied, with copier header' applied)" ]] ||
  fail "--check after patching reported: $report"
same_as_linux patched.smc "$report"

echo "-- quillane-cli.exe --check on the stand-in without its header"
(cd "$work" && "$WINE" "$make_image" --headerless bare.smc)
report="$(cli --check bare.smc)" || fail "--check failed: $(cat "$work/.err")"
[[ "$report" == "$(expected_report bare.smc 'no copier header' \
  'Quillane stand-in image, without copier header' 'not applied')" ]] ||
  fail "--check of the headerless image reported: $report"
same_as_linux bare.smc "$report"

echo "-- quillane-cli.exe --output of an image grown by Equip alone"
# 3,258,939 bytes: a size that tells nothing, so the layout is read from the
# content at offsets before the copy reads the image from its start.
cp "$work/bare.smc" "$work/grown.smc"
cli --fixes equip --no-backup grown.smc >/dev/null || fail "--fixes equip failed: $(cat "$work/.err")"
[[ "$(stat -c %s "$work/grown.smc")" == 3258939 ]] ||
  fail "Equip grew the image to $(stat -c %s "$work/grown.smc") bytes"
cp "$work/grown.smc" "$work/grown-before.smc"
out="$(cli --all --output out.smc grown.smc)" || fail "--output of grown.smc failed: $(cat "$work/.err")"
[[ "$out" == "$(printf 'No copier header: patched 512 bytes lower.\nout.smc patched succesfully')" ]] ||
  fail "--output of grown.smc said: $out"
cmp "$work/grown.smc" "$work/grown-before.smc" || fail "--output changed grown.smc"
if [[ -n "${QUILLANE_NATIVE_CLI:-}" && -x "$QUILLANE_NATIVE_CLI" ]]; then
  "$QUILLANE_NATIVE_CLI" --all --output "$work/out-linux.smc" "$work/grown.smc" >/dev/null
  cmp "$work/out.smc" "$work/out-linux.smc" || fail "out.smc differs from the Linux build's output"
  rm "$work/out-linux.smc"
else
  cli --all --no-backup grown.smc >/dev/null || fail "patching grown.smc in place failed"
  cmp "$work/out.smc" "$work/grown.smc" || fail "--output of grown.smc differs from patching in place"
fi

echo "-- quillane-cli.exe misused and missing files"
status=0
cli --check --all >/dev/null || status=$?
[[ "$status" == 2 ]] || fail "--check --all ended with $status, not 2"
status=0
cli --output ff6.smc ./ff6.smc >/dev/null || status=$?
[[ "$status" == 2 ]] || fail "--output naming ROM ended with $status, not 2"
status=0
cli --check none.smc >/dev/null || status=$?
[[ "$status" == 1 && "$(tr -d '\r' <"$work/.err")" == "quillane-cli: Rom file does not exist!" ]] ||
  fail "--check of a missing file ended with $status: $(cat "$work/.err")"
# The archive an image came in is refused, nothing written, and --check says what it is.
gzip -c "$work/ff6.smc" >"$work/ff6.smc.gz"
cp "$work/ff6.smc.gz" "$work/gz-before"
gz_said="ff6.smc.gz is a gzip archive, not a ROM image: unpack it first"
status=0
cli --backup ff6.smc.gz >/dev/null || status=$?
[[ "$status" == 1 && "$(tr -d '\r' <"$work/.err")" == "quillane-cli: Patch unsuccessful: $gz_said" ]] ||
  fail "patching ff6.smc.gz ended with $status: $(cat "$work/.err")"
cmp "$work/ff6.smc.gz" "$work/gz-before" || fail "ff6.smc.gz was changed"
[[ ! -e "$work/ff6.smc.gz.BAK" ]] || fail "a backup of ff6.smc.gz was made"
cli --check ff6.smc.gz | grep -qxF "format: ${gz_said#ff6.smc.gz is }" ||
  fail "--check of ff6.smc.gz did not say what it is"
rm "$work/ff6.smc.gz" "$work/gz-before"
echo "ff6.smc.gz was refused as an archive, untouched"

echo "-- quillane-cli.exe --output refuses ROM by another name, its backup and what it may not replace"
# Each case: the arguments | the exit status | the start of standard error.
# ROM, its .BAK and whatever was at FILE's place stay as they were, and no
# copy is left.
cp "$work/../stand-in.smc" "$work/rom.smc"
cp "$work/rom.smc" "$work/rom.smc.BAK"
ln "$work/rom.smc" "$work/hard.smc"
printf 'keep' >"$work/keep.smc"
chmod 444 "$work/keep.smc" # What Wine shows as FILE_ATTRIBUTE_READONLY.
mkdir "$work/odir"
another="; write the patched copy to another file"
refused="quillane-cli: Patch unsuccessful: Cannot create file"
output_cases=(
  "--output=hard.smc rom.smc#2#quillane-cli: hard.smc is rom.smc itself$another"
  "--output=.\\rom.smc rom.smc#2#quillane-cli: .\\rom.smc is rom.smc itself$another"
  "--output=rom.smc.BAK rom.smc#2#quillane-cli: rom.smc.BAK is rom.smc's backup$another"
  "--output=ROM.SMC.bak rom.smc#2#quillane-cli: ROM.SMC.bak is rom.smc's backup$another"
  "--output=keep.smc rom.smc#1#$refused keep.smc: "
  "--output=odir rom.smc#1#$refused odir: it is a folder, not a regular file"
  "--output=NUL rom.smc#1#$refused NUL: it is a device, not a regular file"
)
# shellcheck disable=SC2012 # the names are the step's own
names_before="$(ls -A "$work" | tr '\n' ' ')"
for case in "${output_cases[@]}"; do
  IFS='#' read -r args want_status want_err <<<"$case"
  status=0
  # shellcheck disable=SC2086 # the words of the case are the arguments
  cli --all $args >/dev/null || status=$?
  err="$(tr -d '\r' <"$work/.err")"
  [[ "$status" == "$want_status" && "$err" == "$want_err"* ]] ||
    fail "quillane-cli.exe --all $args ended with $status: $err"
  cmp -s "$work/rom.smc" "$work/../stand-in.smc" || fail "--all $args changed ROM"
  cmp -s "$work/rom.smc.BAK" "$work/../stand-in.smc" || fail "--all $args changed ROM's backup"
  [[ "$(cat "$work/keep.smc")" == keep ]] || fail "--all $args changed keep.smc"
  # shellcheck disable=SC2012 # the names are the step's own
  names="$(ls -A "$work" | tr '\n' ' ')"
  [[ "$names" == "$names_before" ]] || fail "--all $args left: $names"
done
chmod 644 "$work/keep.smc"
rm -r "$work/rom.smc" "$work/rom.smc.BAK" "$work/hard.smc" "$work/keep.smc" "$work/odir"

echo "-- quillane-cli.exe reads its command line as the Linux build does"
# The same parser (getopt_long, here from the mingw-w64 runtime) and the same
# messages: each case is the arguments | the exit status | standard output's
# first line | standard error. The image is the stand-in, a known one.
try="Try 'quillane-cli --help' for more information."
cases=(
  "--fixes cayenne --fixes=equip --no-b#0#ff6.smc patched succesfully#"
  "--fix=vanish ff6.smc --no-backup#0#ff6.smc patched succesfully#"
  "--no-backup -- -x#0#-x patched succesfully#"
  "--help --check --all#0#Usage: quillane-cli [MODE]... [--backup | --no-backup] [ROM]#"
  "--bogus --vers#0#quillane-cli (Quillane) $(<"$build/version.txt")#"
  "--bogus#2##quillane-cli: unrecognized option '--bogus'#$try"
  "--no --backup#2##quillane-cli: option '--no' is ambiguous; possibilities: '--no-fixes' '--no-backup'#$try"
  "--all=yes --no-backup#2##quillane-cli: option '--all' doesn't allow an argument#$try"
  "--no-backup --fixes#2##quillane-cli: option '--fixes' requires an argument#$try"
  "--all --no-fixes --no-backup#2##quillane-cli: option '--no-fixes' conflicts with '--all'#$try"
  "--backup --no-backup#2##quillane-cli: option '--no-backup' conflicts with '--backup'#$try"
  "--fixes speed --no-backup#2##quillane-cli: unknown fix 'speed' (the fixes: cayenne, equip, evade, ripple, vanish)#$try"
  "--no-backup -x#2##quillane-cli: invalid option -- 'x'#$try"
  "--all#2##quillane-cli: --backup or --no-backup is needed when input is not a terminal#$try"
  "--no-backup none.smc#1##quillane-cli: Rom file does not exist!"
)
for case in "${cases[@]}"; do
  IFS='#' read -r args want_status want_out want_err <<<"$case"
  want_err="${want_err//#/$'\n'}"
  rm -f "$work/-x"
  cp "$work/../stand-in.smc" "$work/ff6.smc"
  cp "$work/../stand-in.smc" "$work/-x"
  read -r -a words <<<"$args"
  status=0
  out="$(cli "${words[@]}" </dev/null)" || status=$?
  err="$(tr -d '\r' <"$work/.err")"
  [[ "$status" == "$want_status" && "${out%%$'\n'*}" == "$want_out" && "$err" == "$want_err" ]] ||
    fail "quillane-cli.exe $args: status $status, said [$out] [$err]"
  if [[ "$want_status" != 0 ]]; then
    cmp -s "$work/ff6.smc" "$work/../stand-in.smc" || fail "quillane-cli.exe $args changed ff6.smc"
  fi
done
rm -f "$work/-x"
echo "${#cases[@]} command lines read as on Linux"

echo "-- quillane-cli.exe: a failed write is an error, a note before an unknown image"
cp "$work/../stand-in.smc" "$work/ff6.smc"
for target in full closed; do
  status=0
  if [[ "$target" == full ]]; then
    (cd "$work" && "$WINE" "$cli" --check >/dev/full 2>"$work/.err") || status=$?
    want="quillane-cli: write error: No space left on device"
  else
    (cd "$work" && "$WINE" "$cli" --check >&- 2>"$work/.err") || status=$?
    want="quillane-cli: write error: Bad file descriptor"
  fi
  [[ "$status" == 1 && "$(tr -d '\r' <"$work/.err")" == "$want" ]] ||
    fail "--check with standard output $target ended with $status: $(cat "$work/.err")"
done
# A standard stream closed at the start: the image and its .BAK as any run
# leaves them, nothing of the program's lines in them.
cp "$work/../stand-in.smc" "$work/ff6.smc"
cli --all --no-backup >/dev/null || fail "patching the stand-in failed: $(cat "$work/.err")"
cp "$work/ff6.smc" "$work/../all.smc"
for closed in output error; do
  for backup in --backup --no-backup; do
    cp "$work/../stand-in.smc" "$work/ff6.smc"
    rm -f "$work/ff6.smc.BAK"
    status=0
    if [[ "$closed" == output ]]; then
      (cd "$work" && "$WINE" "$cli" --all "$backup" >&- 2>"$work/.err") || status=$?
      want=1
    else
      (cd "$work" && "$WINE" "$cli" --all "$backup" 2>&- >/dev/null) || status=$?
      want=0
    fi
    [[ "$status" == "$want" ]] || fail "--all $backup with standard $closed closed ended with $status"
    cmp -s "$work/ff6.smc" "$work/../all.smc" ||
      fail "--all $backup with standard $closed closed left ff6.smc other than the patched image"
    if [[ "$backup" == --backup ]]; then
      cmp -s "$work/ff6.smc.BAK" "$work/../stand-in.smc" ||
        fail "--all --backup with standard $closed closed left a .BAK other than the image"
    else
      [[ ! -e "$work/ff6.smc.BAK" ]] || fail "--all --no-backup made a .BAK"
    fi
  done
done
rm -f "$work/ff6.smc.BAK"
cp "$work/../stand-in.smc" "$work/ff6.smc"
# Random bytes in which no patch stands by chance (a one-byte record
# matches one such image in 256): an image that is clean, and none IMAGES lists.
for _ in $(seq 20); do
  head -c 3146240 /dev/urandom >"$work/random.smc"
  cli --check random.smc | grep -qE '^[a-z]+: (applied|partly)' || break
done
sha1="$(tail -c +513 "$work/random.smc" | sha1sum | cut -c1-40)"
out="$(cli --no-fixes --no-backup random.smc)" || fail "patching random.smc failed: $(cat "$work/.err")"
[[ "$out" == "random.smc patched succesfully" ]] || fail "patching random.smc said: $out"
[[ "$(tr -d '\r' <"$work/.err")" == "quillane-cli: note: random.smc is not an image these patches are made for (SHA-1 $sha1); 'quillane-cli --check' tells more" ]] ||
  fail "patching random.smc noted: $(cat "$work/.err")"
echo "Write errors and the note: as on Linux"

echo "quillane-cli.exe --check, --output and its command line passed"
